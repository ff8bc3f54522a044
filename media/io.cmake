# Archives, tables and the test tone of the sample media, built by crpack, tbltool and oggtone.
#
# media/cr/<archive>/...        every file is packed into sample/cr/<archive>.cr
# media/cr/<archive>/X.tbl.txt  is built into the table X.tbl first and packed in its place
# media/cr/<archive>/X.wav.txt  is built into the sound X.wav by wavtool and packed likewise
# The archives the start-up mounts always exist (empty when their folder is); voice archives
# (vo%03d) are mounted when a character's voices are first asked for.
set(io_archives hro enm map eft a b c d se vo001 vo002)
set(io_work ${CMAKE_BINARY_DIR}/media-io)

foreach(archive ${io_archives})
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/cr/${archive})
  file(GLOB_RECURSE all_files CONFIGURE_DEPENDS ${src}/*)
  set(inputs)
  set(deps)
  foreach(f ${all_files})
    # Sources built first: tables by tbltool, sounds by wavtool.
    set(build)
    if(f MATCHES "\\.tbl\\.txt$")
      set(build tbltool build)
    elseif(f MATCHES "\\.wav\\.txt$")
      set(build wavtool)
    endif()
    if(build)
      get_filename_component(fname ${f} NAME)
      string(REGEX REPLACE "\\.txt$" "" made ${fname})
      set(out ${io_work}/${archive}/${made})
      list(GET build 0 tool)
      add_custom_command(OUTPUT ${out}
        COMMAND ${build} ${f} ${out}
        DEPENDS ${f} ${tool} VERBATIM)
      list(APPEND inputs ${out})
      list(APPEND deps ${out})
    else()
      list(APPEND inputs ${f})
      list(APPEND deps ${f})
    endif()
  endforeach()
  # Files other media steps built for this archive.
  list(APPEND inputs ${THV_ARCHIVE_EXTRA_${archive}})
  list(APPEND deps ${THV_ARCHIVE_EXTRA_${archive}})
  list(APPEND THV_MEDIA_WORK_FILES ${deps})
  add_custom_command(OUTPUT ${THV_SAMPLE_MEDIA_DIR}/cr/${archive}.cr
    COMMAND crpack pack ${THV_SAMPLE_MEDIA_DIR}/cr/${archive}.cr --codec auto ${inputs}
    DEPENDS ${deps} crpack VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${THV_SAMPLE_MEDIA_DIR}/cr/${archive}.cr)
endforeach()

add_custom_command(OUTPUT ${THV_SAMPLE_MEDIA_DIR}/bgm/tone.ogg
  COMMAND oggtone ${THV_SAMPLE_MEDIA_DIR}/bgm/tone.ogg --seconds 0.5 --hz 440 --rate 22050 --channels 1
  DEPENDS oggtone VERBATIM)
list(APPEND THV_MEDIA_OUTPUTS ${THV_SAMPLE_MEDIA_DIR}/bgm/tone.ogg)

# Music: media/bgm/X.score.txt is rendered by oggtone into sample/bgm/X.ogg and, when the score
# has an intro, sample/bgm/_X.ogg.
file(GLOB bgm_scores CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bgm/*.score.txt)
foreach(score ${bgm_scores})
  get_filename_component(fname ${score} NAME)
  string(REGEX REPLACE "\\.score\\.txt$" "" piece ${fname})
  file(STRINGS ${score} has_intro REGEX "^section intro")
  set(outs ${THV_SAMPLE_MEDIA_DIR}/bgm/${piece}.ogg)
  if(has_intro)
    list(APPEND outs ${THV_SAMPLE_MEDIA_DIR}/bgm/_${piece}.ogg)
  endif()
  add_custom_command(OUTPUT ${outs}
    COMMAND oggtone music ${score} ${THV_SAMPLE_MEDIA_DIR}/bgm/${piece}.ogg
    DEPENDS ${score} oggtone VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${outs})
endforeach()
