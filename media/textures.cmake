# Sample textures: the window skin "wnd00" as texture descriptions over a texture pack (the
# eight border pieces) and a BMP file (the centre), built by texturetool from media/textures/.
set(tex_dir ${CMAKE_CURRENT_SOURCE_DIR}/textures)
set(tex_out ${THV_SAMPLE_MEDIA_DIR})
set(skin_pieces L R U D LU LD RU RD)
set(pack_args)
foreach(piece ${skin_pieces})
  list(APPEND pack_args ${piece}.bmp=${tex_dir}/border.txt+${tex_dir}/border_alpha.txt)
endforeach()
add_custom_command(OUTPUT ${tex_out}/wnd00.ptx
  COMMAND texturetool ptx ${tex_out}/wnd00.ptx ${pack_args}
  DEPENDS ${tex_dir}/border.txt ${tex_dir}/border_alpha.txt texturetool VERBATIM)
add_custom_command(OUTPUT ${tex_out}/wnd00_C.bmp
  COMMAND texturetool bmp ${tex_dir}/centre.txt ${tex_out}/wnd00_C.bmp
  DEPENDS ${tex_dir}/centre.txt texturetool VERBATIM)
add_custom_command(OUTPUT ${tex_out}/wnd00_C.tml
  COMMAND texturetool tml ${tex_out}/wnd00_C.tml --name $ --color wnd00_C.bmp
  DEPENDS texturetool VERBATIM)
list(APPEND THV_MEDIA_OUTPUTS ${tex_out}/wnd00.ptx ${tex_out}/wnd00_C.bmp ${tex_out}/wnd00_C.tml)
foreach(piece ${skin_pieces})
  add_custom_command(OUTPUT ${tex_out}/wnd00_${piece}.tml
    COMMAND texturetool tml ${tex_out}/wnd00_${piece}.tml --name $ --color wnd00.ptx/${piece}.bmp
    DEPENDS texturetool VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${tex_out}/wnd00_${piece}.tml)
endforeach()
# The further skins, each a centre and one border piece for all eight: wnd01 (behind the input
# method's composition), wnd02 (buttons that delete), wnd03 (its candidate list), wnd04 and wnd05
# (edit boxes idle and while typing, one pixel thick).
foreach(skin wnd01 wnd02 wnd03 wnd04 wnd05)
  set(src ${tex_dir}/skins/${skin})
  set(pack_args)
  foreach(piece ${skin_pieces})
    list(APPEND pack_args ${piece}.bmp=${src}_border.txt)
  endforeach()
  add_custom_command(OUTPUT ${tex_out}/${skin}.ptx
    COMMAND texturetool ptx ${tex_out}/${skin}.ptx ${pack_args}
    DEPENDS ${src}_border.txt texturetool VERBATIM)
  add_custom_command(OUTPUT ${tex_out}/${skin}_C.bmp
    COMMAND texturetool bmp ${src}_centre.txt ${tex_out}/${skin}_C.bmp
    DEPENDS ${src}_centre.txt texturetool VERBATIM)
  add_custom_command(OUTPUT ${tex_out}/${skin}_C.tml
    COMMAND texturetool tml ${tex_out}/${skin}_C.tml --name $ --color ${skin}_C.bmp
    DEPENDS texturetool VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${tex_out}/${skin}.ptx ${tex_out}/${skin}_C.bmp ${tex_out}/${skin}_C.tml)
  foreach(piece ${skin_pieces})
    add_custom_command(OUTPUT ${tex_out}/${skin}_${piece}.tml
      COMMAND texturetool tml ${tex_out}/${skin}_${piece}.tml --name $ --color ${skin}.ptx/${piece}.bmp
      DEPENDS texturetool VERBATIM)
    list(APPEND THV_MEDIA_OUTPUTS ${tex_out}/${skin}_${piece}.tml)
  endforeach()
endforeach()
# Status icons of the action definitions (shown beside a character while its action runs).
foreach(icon ic_chill ic_shield ic_spike ic_charm)
  add_custom_command(OUTPUT ${tex_out}/${icon}.bmp
    COMMAND texturetool bmp ${tex_dir}/${icon}.txt ${tex_out}/${icon}.bmp
    DEPENDS ${tex_dir}/${icon}.txt texturetool VERBATIM)
  add_custom_command(OUTPUT ${tex_out}/${icon}.tml
    COMMAND texturetool tml ${tex_out}/${icon}.tml --name $ --color ${icon}.bmp
    DEPENDS texturetool VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${tex_out}/${icon}.bmp ${tex_out}/${icon}.tml)
endforeach()
# The stone ailment's skin, worn by petrified characters on their first material.
add_custom_command(OUTPUT ${tex_out}/stone00.bmp
  COMMAND texturetool bmp ${tex_dir}/stone00.txt ${tex_out}/stone00.bmp
  DEPENDS ${tex_dir}/stone00.txt texturetool VERBATIM)
list(APPEND THV_MEDIA_OUTPUTS ${tex_out}/stone00.bmp)
# Widget images (media/textures/widgets/X.txt, alpha X_a.txt when the image has one): the rest of
# the "wnd00" skin (selector arrows AL/AR, list arrows AU/AD, scroll bar BR, cursor CR, page
# arrows PR/NX), the front-end emblems (name_bg, name_emblem, name_str) and the title's pictures
# (t_logo00 the logo, t_logo01 its glow added at a pulsing grey, t_start and t_quit the menu),
# the story's chapter pictures (chapterNN 256 x 256) and thumbnails (chapterNNtn and the resume
# entry's resumetn, 48 x 48) and the select row's badges "new" and "clear".
file(GLOB widget_srcs CONFIGURE_DEPENDS ${tex_dir}/widgets/*.txt)
foreach(src ${widget_srcs})
  get_filename_component(stem ${src} NAME_WE)
  add_custom_command(OUTPUT ${tex_out}/${stem}.bmp
    COMMAND texturetool bmp ${src} ${tex_out}/${stem}.bmp
    DEPENDS ${src} texturetool VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${tex_out}/${stem}.bmp)
  if(stem MATCHES "_a$")
    continue()
  endif()
  set(alpha_args)
  if(EXISTS ${tex_dir}/widgets/${stem}_a.txt)
    set(alpha_args --alpha ${stem}_a.bmp)
  endif()
  add_custom_command(OUTPUT ${tex_out}/${stem}.tml
    COMMAND texturetool tml ${tex_out}/${stem}.tml --name $ --color ${stem}.bmp ${alpha_args}
    DEPENDS texturetool VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${tex_out}/${stem}.tml)
endforeach()
