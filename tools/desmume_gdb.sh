# Sourced by the scripts that drive the console image in desmume through its gdb stub:
# stop_desmume ends the desmume whose process id is in $desmume; wait_for_gdb PORT LOG waits until
# its stub listens on PORT, or fails with its LOG if it ended.
desmume=""
stop_desmume() {
  if [ -n "$desmume" ]; then
    kill -KILL "$desmume" 2>/dev/null || true   # desmume ignores SIGTERM
    wait "$desmume" 2>/dev/null || true
    desmume=""
  fi
}

wait_for_gdb() {
  for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    kill -0 "$desmume" 2>/dev/null || { cat "$2" >&2; echo "desmume ended" >&2; exit 1; }
    sleep 0.1
  done
}
