# A low-pass effect on an emitter's bus, heard through WASAPI: the program test again with an ALSA
# default PCM (float stereo, as the audio library's float2 case) that writes raw samples to a file.
kval_alsa_sink(sound_bus !default sound_bus_conf)
file(WRITE ${kval_alsa_dir}/sound_bus.conf "${sound_bus_conf}")
add_test(NAME Sound_Bus COMMAND test_Sound --gtest_brief=1 --gtest_filter=BusProgram.ALowPassOnAnEmittersBusRemovesItsHighTone)
# Alone: a starved endpoint thread would leave gaps in the file.
set_tests_properties(Sound_Bus PROPERTIES RUN_SERIAL TRUE TIMEOUT 300 ENVIRONMENT
  "ALSA_CONFIG_PATH=${kval_alsa_dir}/sound_bus.conf;TANDREL_AUDIO_FILE=${kval_alsa_dir}/sound_bus.raw")
