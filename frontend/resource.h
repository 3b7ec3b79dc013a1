/* Resource numbers of the home-computer title program. */
#ifndef FRONTEND_RESOURCE_H
#define FRONTEND_RESOURCE_H

/* Lamp pictures in pairs: the lit picture, then the dark one at id + 1. */
#define IDB_STATUS_LOCK 172   /* status bar: CAPS and kana */
#define IDB_STATUS_DRIVE 174  /* status bar: a drive */
#define IDB_STATUS_DRIVE_HD 176
#define IDB_STRIP_LOCK 178    /* full-screen strip */
#define IDB_STRIP_DRIVE 180
#define IDB_STRIP_DRIVE_HD 182

#endif
