# The capture tests against a private PulseAudio server (when the host has one): a ctest fixture
# starts it before and stops it after the capture entry, which alone names its socket. The other
# audio entries are kept from starting a server of their own, so they still see no capture endpoint.
find_program(TANDREL_PULSEAUDIO pulseaudio)
find_program(TANDREL_PYTHON3 python3)
if(TANDREL_PULSEAUDIO AND TANDREL_PYTHON3)
  set(kval_pulse_dir ${CMAKE_CURRENT_BINARY_DIR}/kval-pulse)
  set(kval_pulse_script ${CMAKE_CURRENT_SOURCE_DIR}/KVAL/pulse-capture.sh)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/kval-pulse-client.conf "autospawn = no\n")
  add_test(NAME KVAL_PulseStart COMMAND /bin/sh ${kval_pulse_script} start ${kval_pulse_dir})
  add_test(NAME KVAL_PulseStop COMMAND /bin/sh ${kval_pulse_script} stop ${kval_pulse_dir})
  set_tests_properties(KVAL_PulseStart PROPERTIES FIXTURES_SETUP KVAL_Pulse TIMEOUT 60)
  set_tests_properties(KVAL_PulseStop PROPERTIES FIXTURES_CLEANUP KVAL_Pulse TIMEOUT 60)
  add_test(NAME KVAL_Capture COMMAND test_KVAL --gtest_brief=1 --gtest_filter=CaptureDeviceTest.*:KvalInputDeviceTest.*)
  set_tests_properties(KVAL_Capture PROPERTIES FIXTURES_REQUIRED KVAL_Pulse TIMEOUT 300 ENVIRONMENT
    "PULSE_SERVER=unix:${kval_pulse_dir}/native;PULSE_CLIENTCONFIG=${CMAKE_CURRENT_BINARY_DIR}/kval-pulse-client.conf")
  get_property(kval_tests DIRECTORY PROPERTY TESTS)
  foreach(entry ${kval_tests})
    if(entry MATCHES "^KVAL" AND NOT entry MATCHES "^KVAL_(Capture|Pulse)")
      set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT
        "PULSE_CLIENTCONFIG=${CMAKE_CURRENT_BINARY_DIR}/kval-pulse-client.conf")
    endif()
  endforeach()
endif()
