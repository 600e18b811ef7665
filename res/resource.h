/* Resource ids of the program: dialog templates, menu, icon, controls and menu
   commands. Read by the C++ sources and by the resource compiler, so it holds
   nothing but plain #defines. */
#ifndef FILMWRIGHT_RES_RESOURCE_H
#define FILMWRIGHT_RES_RESOURCE_H

#define IDR_MAINMENU 101
#define IDD_ABOUT 102
#define IDD_MAIN 103
#define IDI_MAIN 130

#define IDM_ABOUT 104
#define IDM_ADDTGAS 105
#define IDM_OPENPARAM 153
#define IDM_SAVEPARAM 154

#define IDC_MAKEROQ 121
#define IDC_TGALIST 122
#define IDC_ROQDIR 123
#define IDC_ROQNAME 124
#define IDC_SOUNDFILE 125
#define IDC_SOUNDCHECK 126
#define IDC_CLEARLIST 128
#define IDC_REMOVE 129

/* The system's own command ids, for the script, which sees no system header. */
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDCLOSE
#define IDCLOSE 8
#endif
/* Controls that are never addressed. */
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#endif
