# Sound: fixed-point arithmetic, the SID and its renderer, the transport between the
# processors and the second processor's program.
tevro_test(sound_fixpoint_tests sound_fixpoint.cpp LIBS emulator)
tevro_test(sound_sid_tests sound_sid.cpp LIBS emulator test_harness)
tevro_test(sound_transport_tests sound_transport.cpp LIBS emulator companion)
target_include_directories(sound_transport_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform)
tevro_test(sound_companion_tests sound_companion.cpp LIBS companion)
target_include_directories(sound_companion_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform)
tevro_test(sound_e2e_tests sound_e2e.cpp LIBS test_harness companion platform_frontends)
target_compile_definitions(sound_e2e_tests PRIVATE TEVRO_EXECUTABLE="$<TARGET_FILE:tevro>")
add_dependencies(sound_e2e_tests tevro)
