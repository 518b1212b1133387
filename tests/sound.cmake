# Sound: fixed-point arithmetic, the SID and its renderer, the transport between the
# processors and the second processor's program.
tevro_test(sound_fixpoint_tests sound_fixpoint.cpp LIBS emulator)
tevro_test(sound_sid_tests sound_sid.cpp LIBS emulator)
