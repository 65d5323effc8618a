# The floors of the source tree, from the ground up: a file may include only files of its own
# floor and of the floors below it. A floor is a list of places under src/ separated by "|": a
# folder (everything in it) or a file named without its extension (its .h and .cpp).
#
# Inside platform/, the emulated PC: the plain helpers every part shares; the FAT code; the video
# adapter with the seam of the front end that shows it; the drives; DOS, which routes to the
# drives. The terminal, the front end of the real program, is reached only by the program's
# start-up (frame/), so it stands just below it; files of platform/ include nothing but platform/.
set(DISKCRAM_PLATFORM_GROUND
    "platform/ascii|platform/alias_rule|platform/dos_types|platform/dos_time|platform/unicode|\
platform/unicode_case|platform/cp437|platform/scan_codes|platform/sha256")
set(DISKCRAM_FLOORS
    "${DISKCRAM_PLATFORM_GROUND}"
    "platform/fat"
    "platform/video|platform/frontend"
    "platform/drives"
    "platform/dos"
    settings screen catalogue packing copyrun options_screen
    "platform/terminal"
    frame)
