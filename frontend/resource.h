/* Resource numbers of the home-computer title program. */
#ifndef FRONTEND_RESOURCE_H
#define FRONTEND_RESOURCE_H

#define IDR_MAINMENU 106
#define IDR_ACCEL 107

/* Settings pages and the key dialog (control ids in portable/sheet_pages.h). */
#define IDD_PAGE_OTHER 120
#define IDD_PAGE_SOUND 131
#define IDD_PAGE_SCREEN 132
#define IDD_KEY_ASSIGN 171

/* Lamp pictures in pairs: the lit picture, then the dark one at id + 1. */
#define IDB_STATUS_LOCK 172   /* status bar: CAPS and kana */
#define IDB_STATUS_DRIVE 174  /* status bar: a drive */
#define IDB_STATUS_DRIVE_HD 176
#define IDB_STRIP_LOCK 178    /* full-screen strip */
#define IDB_STRIP_DRIVE 180
#define IDB_STRIP_DRIVE_HD 182

#endif
