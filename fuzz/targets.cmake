# The fuzz targets, read both by the clang project that builds them and by the main build that runs them.
# orvl_fuzz_target(<name> <code> <dictionary> <seconds>): <name>_fuzz.cpp, linked to the code under test
# (image: the picture decoders; app: the launcher's readers; net: the HTTP client's readers; text: text
# layout), run for <seconds> from the seeds in
# corpus/<name> with the tokens of <dictionary>. The seconds add up to about three and a quarter minutes
# of one core; the decoders, with the most code behind one input, get the longest run.
macro(orvl_fuzz_target name code dictionary seconds)
  list(APPEND ORVL_FUZZ_TARGETS ${name})
  set(ORVL_FUZZ_${name}_CODE ${code})
  set(ORVL_FUZZ_${name}_DICT ${dictionary})
  set(ORVL_FUZZ_${name}_SECONDS ${seconds})
endmacro()

set(ORVL_FUZZ_TARGETS)
orvl_fuzz_target(decode_image image png.dict 30)
orvl_fuzz_target(catalog app records.dict 20)
orvl_fuzz_target(database app records.dict 20)
orvl_fuzz_target(installed app records.dict 10)
orvl_fuzz_target(hand_off app records.dict 10)
orvl_fuzz_target(deeplink app deeplink.dict 10)
orvl_fuzz_target(adb_text app adb.dict 15)
orvl_fuzz_target(adb_devices app adb.dict 10)
orvl_fuzz_target(adb_battery app adb.dict 10)
orvl_fuzz_target(adb_packages app adb.dict 10)
orvl_fuzz_target(url net url.dict 15)
orvl_fuzz_target(http_header net url.dict 5)
orvl_fuzz_target(executable_format app args.dict 5)
orvl_fuzz_target(uninstall_args app args.dict 5)
orvl_fuzz_target(user_dir app args.dict 5)
orvl_fuzz_target(text_layout text text.dict 15)
