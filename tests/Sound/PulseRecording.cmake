# The recording tests against the capture tests' private PulseAudio server (the KVAL_Pulse fixture
# starts it): a ctest entry of their own, which alone names the server's socket. The plain Sound
# entry is kept from starting a server of its own, so it sees no capture device.
if(TEST KVAL_PulseStart)
  add_test(NAME Sound_Recording COMMAND test_Sound --gtest_brief=1 --gtest_filter=RecordingDeviceTest.*)
  set_tests_properties(Sound_Recording PROPERTIES FIXTURES_REQUIRED KVAL_Pulse TIMEOUT 300 ENVIRONMENT
    "PULSE_SERVER=unix:${kval_pulse_dir}/native;PULSE_CLIENTCONFIG=${CMAKE_CURRENT_BINARY_DIR}/kval-pulse-client.conf")
  set_property(TEST Sound APPEND PROPERTY ENVIRONMENT
    "PULSE_CLIENTCONFIG=${CMAKE_CURRENT_BINARY_DIR}/kval-pulse-client.conf")
endif()
