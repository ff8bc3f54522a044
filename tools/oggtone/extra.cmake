target_link_libraries(oggtone PRIVATE PkgConfig::VORBISENC)
