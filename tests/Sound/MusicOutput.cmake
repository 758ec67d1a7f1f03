# The program's music through WASAPI: the Sound tests that run the program, again with an ALSA
# default PCM (float stereo, as the audio library's float2 case) that writes raw samples to a file.
kval_alsa_sink(sound_music !default sound_music_conf)
file(WRITE ${kval_alsa_dir}/sound_music.conf "${sound_music_conf}")
add_test(NAME Sound_Wasapi COMMAND test_Sound --gtest_brief=1 --gtest_filter=MusicProgram.MusicStartedInTheCreateEventPlaysOnce)
set_tests_properties(Sound_Wasapi PROPERTIES TIMEOUT 300 ENVIRONMENT
  "ALSA_CONFIG_PATH=${kval_alsa_dir}/sound_music.conf;TANDREL_AUDIO_FILE=${kval_alsa_dir}/sound_music.raw")
