-- Media registration: mounts the archive of the start-up data beside the media archives.
sys.registresource("cr\\", "boot")
