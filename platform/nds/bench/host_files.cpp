// Read-only files of the host for the instruction-count benchmark: the C library's open, read,
// seek, close and stat reach the host's file system through qemu-arm's Linux system calls, so
// the benchmark can load the program files and disk images it is given. The armcount start-up
// answers these calls with "no file"; the link wraps them (--wrap) to the functions here.
// Nothing is ever written: opening for writing fails, as on a write-protected card.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Linux system call numbers of the ARM EABI
const int SYS_READ = 3;
const int SYS_OPEN = 5;
const int SYS_CLOSE = 6;
const int SYS_LSEEK = 19;
const int SYS_FSTAT64 = 197;

// The first three file descriptors are the terminal's, which the start-up's own calls serve
const int FIRST_FILE = 3;

// Offsets in the ARM EABI struct stat64 of the two fields the emulator asks for
const int STAT64_SIZE = 104;
const int STAT64_MODE = 16;
const int STAT64_BYTES = 48;
const unsigned LINUX_S_IFMT = 0170000;
const unsigned LINUX_S_IFDIR = 0040000;

int linux_call(int number, int a, int b, int c)
{
	register int r0 __asm__("r0") = a;
	register int r1 __asm__("r1") = b;
	register int r2 __asm__("r2") = c;
	register int r7 __asm__("r7") = number;
	__asm__ volatile("svc 0" : "+r"(r0) : "r"(r1), "r"(r2), "r"(r7) : "memory");
	return r0;
}

// A negative result of a call is the error number
int result(int r)
{
	if (r < 0 && r > -4096) {
		errno = -r;
		return -1;
	}
	return r;
}

int host_fstat(int fd, struct stat *st)
{
	alignas(8) unsigned char buf[STAT64_SIZE];
	if (result(linux_call(SYS_FSTAT64, fd, reinterpret_cast<int>(buf), 0)) < 0)
		return -1;
	unsigned mode;
	long long bytes;
	memcpy(&mode, buf + STAT64_MODE, sizeof(mode));
	memcpy(&bytes, buf + STAT64_BYTES, sizeof(bytes));
	memset(st, 0, sizeof(*st));
	st->st_mode = (mode & LINUX_S_IFMT) == LINUX_S_IFDIR ? S_IFDIR | 0555 : S_IFREG | 0444;
	st->st_size = static_cast<off_t>(bytes);
	return 0;
}

} // namespace

extern "C" {

int __real__read(int fd, char *buffer, int bytes);
int __real__close(int fd);
int __real__lseek(int fd, int offset, int whence);
int __real__fstat(int fd, struct stat *st);

int __wrap__open(const char *path, int flags, int)
{
	if ((flags & O_ACCMODE) != O_RDONLY) {
		errno = EACCES;
		return -1;
	}
	return result(linux_call(SYS_OPEN, reinterpret_cast<int>(path), 0, 0));
}

int __wrap__read(int fd, char *buffer, int bytes)
{
	if (fd < FIRST_FILE)
		return __real__read(fd, buffer, bytes);
	return result(linux_call(SYS_READ, fd, reinterpret_cast<int>(buffer), bytes));
}

int __wrap__close(int fd)
{
	if (fd < FIRST_FILE)
		return __real__close(fd);
	return result(linux_call(SYS_CLOSE, fd, 0, 0));
}

int __wrap__lseek(int fd, int offset, int whence)
{
	if (fd < FIRST_FILE)
		return __real__lseek(fd, offset, whence);
	return result(linux_call(SYS_LSEEK, fd, offset, whence));
}

int __wrap__fstat(int fd, struct stat *st)
{
	if (fd < FIRST_FILE)
		return __real__fstat(fd, st);
	return host_fstat(fd, st);
}

int _stat(const char *path, struct stat *st)
{
	int fd = result(linux_call(SYS_OPEN, reinterpret_cast<int>(path), 0, 0));
	if (fd < 0)
		return -1;
	int r = host_fstat(fd, st);
	linux_call(SYS_CLOSE, fd, 0, 0);
	return r;
}

} // extern "C"
