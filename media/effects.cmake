# Effect models and textures, built from media/effects/ into sample/effect/:
#   X.msh.txt, X.tob.txt    by modeltool into X.msh, X.tob
#   X.img.txt (+ X_a.img.txt) by texturetool into X.bmp (+ X_a.bmp) and the description X.tml
# The effect table (media/keyframes/korvas2.mta.txt) names them as "effect/X".
set(fx_dir ${CMAKE_CURRENT_SOURCE_DIR}/effects)
set(fx_out ${THV_SAMPLE_MEDIA_DIR}/effect)
file(GLOB fx_models CONFIGURE_DEPENDS ${fx_dir}/*.msh.txt ${fx_dir}/*.tob.txt)
foreach(src ${fx_models})
  get_filename_component(file ${src} NAME)
  string(REGEX REPLACE "\\.txt$" "" out ${file})
  add_custom_command(OUTPUT ${fx_out}/${out}
    COMMAND modeltool model ${src} ${fx_out}/${out}
    DEPENDS ${src} modeltool VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${fx_out}/${out})
endforeach()
file(GLOB fx_images CONFIGURE_DEPENDS ${fx_dir}/*.img.txt)
foreach(src ${fx_images})
  get_filename_component(file ${src} NAME)
  string(REGEX REPLACE "\\.img\\.txt$" "" img ${file})
  add_custom_command(OUTPUT ${fx_out}/${img}.bmp
    COMMAND texturetool bmp ${src} ${fx_out}/${img}.bmp
    DEPENDS ${src} texturetool VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${fx_out}/${img}.bmp)
  if(NOT img MATCHES "_a$")
    add_custom_command(OUTPUT ${fx_out}/${img}.tml
      COMMAND texturetool tml ${fx_out}/${img}.tml --name $ --color effect/${img}.bmp --alpha effect/${img}_a.bmp
      DEPENDS texturetool VERBATIM)
    list(APPEND THV_MEDIA_OUTPUTS ${fx_out}/${img}.tml)
  endif()
endforeach()
