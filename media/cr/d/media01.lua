-- Media registration: mounts the archive of the start-up data beside the media archives.
local mounted = sys.registresource(sys.mediarootpath() .. "cr\\", "boot", "")
sys.log("media01.lua: boot.cr", mounted)
