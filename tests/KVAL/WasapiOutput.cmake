# The WASAPI output tests: one ctest entry per endpoint format, each with an ALSA configuration whose
# default PCM writes raw samples to its own file over a null PCM, so Wine offers a render endpoint.
set(kval_alsa_dir ${CMAKE_CURRENT_BINARY_DIR}/kval-alsa)
file(MAKE_DIRECTORY ${kval_alsa_dir})

function(kval_alsa_sink name pcm out)
  set(${out} "pcm.${pcm} {\n  type file\n  slave.pcm \"kvalnull\"\n  file \"${kval_alsa_dir}/${name}.raw\"\n  format \"raw\"\n}\npcm.kvalnull {\n  type null\n}\n" PARENT_SCOPE)
endfunction()

# A multi PCM fixes the channel count to its bindings; Wine would otherwise offer stereo.
function(kval_alsa_channels count out)
  set(text "pcm.!default {\n  type multi\n  slaves.a.pcm \"kvalfile\"\n  slaves.a.channels ${count}\n")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(APPEND text "  bindings.${i}.slave a\n  bindings.${i}.channel ${i}\n")
  endforeach()
  set(${out} "${text}}\n" PARENT_SCOPE)
endfunction()

kval_alsa_sink(float2 !default kval_alsa_float2)
# A linear PCM takes no float, so Wine offers 16-bit samples.
kval_alsa_sink(s16x2 kvalfile sink)
set(kval_alsa_s16x2 "pcm.!default {\n  type linear\n  slave { pcm \"kvalfile\"; format S16_LE }\n}\n${sink}")
kval_alsa_sink(quad kvalfile sink)
kval_alsa_channels(4 head)
set(kval_alsa_quad "${head}${sink}")
kval_alsa_sink(surround51 kvalfile sink)
kval_alsa_channels(6 head)
set(kval_alsa_surround51 "${head}${sink}")

foreach(case float2 s16x2 quad surround51)
  file(WRITE ${kval_alsa_dir}/${case}.conf "${kval_alsa_${case}}")
  add_test(NAME KVAL_Wasapi_${case} COMMAND test_KVAL --gtest_brief=1 --gtest_filter=WasapiOutput.*)
  set_tests_properties(KVAL_Wasapi_${case} PROPERTIES TIMEOUT 300 ENVIRONMENT
    "ALSA_CONFIG_PATH=${kval_alsa_dir}/${case}.conf;TANDREL_AUDIO_CASE=${case};TANDREL_AUDIO_FILE=${kval_alsa_dir}/${case}.raw")
endforeach()
