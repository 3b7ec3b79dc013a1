/* Resource and command numbers of the debug monitor windows. A program that
   offers them links the library's resources (see CMakeLists.txt); none of
   these numbers meets one of osprey's own. */
#ifndef DEBUGTOOLS_RESOURCE_H
#define DEBUGTOOLS_RESOURCE_H

/* Dialog templates. */
#define IDD_OPTION 130
#define IDD_REGISTER_MONITOR 137
#define IDD_IO_MONITOR 138
#define IDD_MEMORY_MONITOR 139

/* The monitors' menus. */
#define IDR_IO_MONITOR_MENU 140
#define IDR_MEMORY_MONITOR_MENU 141
#define IDR_REGISTER_MONITOR_MENU 142

/* The option dialog's controls. */
#define IDC_OPTION_TEXT 1107
#define IDC_OPTION_CHOICE0 1108
#define IDC_OPTION_CHOICE1 1109
#define IDC_OPTION_CHOICE2 1110
#define IDC_OPTION_FLAG 1111

/* Font heights, for any monitor. */
#define IDM_FONT_12 8
#define IDM_FONT_14 40208
#define IDM_FONT_16 40209

/* The I/O monitor. */
#define IDM_IO_CLEAR 40218
#define IDM_IO_MAIN_BUS 40219
#define IDM_IO_SUB_BUS 40220

/* The memory monitor: the view of 0x0000-0x5FFF, of 0x6000-0x7FFF, the fast
   text RAM, and closing. */
#define IDM_MEM_ROM0 40161
#define IDM_MEM_ROM1 40162
#define IDM_MEM_RAM 40163
#define IDM_MEM_SUB 40212
#define IDM_MEM_VARIANT_ROM0 40166
#define IDM_MEM_VARIANT_EXT0 40167
#define IDM_MEM_VARIANT_EXT1 40168
#define IDM_MEM_VARIANT_EXT2 40169
#define IDM_MEM_VARIANT_EXT3 40170
#define IDM_MEM_TEXT_OFF 40171
#define IDM_MEM_TEXT_ON 40172
#define IDM_MEM_CLOSE 40214

#endif
