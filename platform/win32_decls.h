// Declarations of the Win32 subset the program uses, for systems other than
// Windows. Types, constants and behaviour follow the platform's documentation;
// the implementation lives in platform/core, platform/system and a backend.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = unsigned int;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;

// Distinct incomplete types, so the compiler rejects a menu handle where a window handle is
// expected. HMODULE is the same type as HINSTANCE, so those two mix freely.
struct HWND__;
struct HINSTANCE__;
struct HICON__;
struct HMENU__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HICON = HICON__*;
using HMENU = HMENU__*;

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Carries a 16-bit id in a pointer that must never be dereferenced: 5 becomes the address 5, and
// 0x10005 is cut to 5 as well. Test with IS_INTRESOURCE before reading such a name as text; a null
// pointer passes that test too.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(p) ((reinterpret_cast<uintptr_t>(p) >> 16) == 0)
#define LOWORD(l) (static_cast<WORD>(static_cast<uintptr_t>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<uintptr_t>(l) >> 16) & 0xffff))
// Low word first: (7, 1) gives 0x00010007. The cast of l to WORD keeps a negative value out of the
// high word, and h is widened to DWORD before the shift so that 0x8000 and above do not overflow a
// signed int.
#define MAKEWPARAM(l, h) \
  (static_cast<WPARAM>(  \
      static_cast<DWORD>(static_cast<WORD>(l) | (static_cast<DWORD>(static_cast<WORD>(h)) << 16))))
// Paths here can be longer than this; GetModuleFileNameA cuts one that does not fit and returns
// the buffer size.
#define MAX_PATH 260

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

// Window messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_NCDESTROY 0x0082
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SETICON 0x0080
#define WM_GETICON 0x007F
#define WM_KEYDOWN 0x0100
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
// The program's own message numbers start here; lower ones belong to the system.
#define WM_USER 0x0400

#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B

#define ICON_SMALL 0
#define ICON_BIG 1

// Buttons
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0
#define BST_CHECKED 1
// Zero is also the high word of a WM_COMMAND from a menu, so the notification code alone does not
// tell a button from a menu item.
#define BN_CLICKED 0

// Edit boxes
#define EN_CHANGE 0x0300

// List boxes
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_FINDSTRINGEXACT 0x01A2
#define LBN_SELCHANGE 1
#define LB_OKAY 0
// Results are signed: keep them in an LRESULT or int and check for a negative value before using
// one as an index or length.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

// Window styles
#define WS_OVERLAPPED 0x00000000L
// This is the sign bit of the 32-bit LONG that GetWindowLongA returns, so a popup's style reads as
// negative. Test it with & rather than comparing whole values, since widening to a 64-bit long
// extends the sign.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
// Two bits, one of them WS_BORDER, so a caption is present only if (style & WS_CAPTION) ==
// WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// Same bit as WS_GROUP: it means a minimise button on a top-level window and the start of a group
// on a control.
#define WS_MINIMIZEBOX 0x00020000L

#define DS_3DLOOK 0x0004L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_CENTER 0x0800L

// The low style bits depend on the window's class: 0x0002 is BS_CHECKBOX on a button but LBS_SORT
// on a list box.
#define SS_LEFT 0x00000000L
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDFRAME 0x00000012L
#define SS_CENTERIMAGE 0x00000200L

// The button kinds are numbers, not flags. BS_GROUPBOX (7) contains the bits of BS_AUTOCHECKBOX
// (3), so mask out the kind and compare it whole.
#define BS_PUSHBUTTON 0x00000000L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_GROUPBOX 0x00000007L
#define BS_CENTER 0x00000300L
#define BS_VCENTER 0x00000C00L

#define ES_AUTOHSCROLL 0x0080L

#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOINTEGRALHEIGHT 0x0100L

#define GWL_STYLE (-16)
#define GWL_ID (-12)
// GetWindowLongA returns 32 bits, too few for a 64-bit pointer in general; the handle from
// GetModuleHandleA, 0x00400000, does fit.
#define GWL_HINSTANCE (-6)

// These are for ShowWindow; ShellExecuteA accepts a show value but ignores it.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

// Message boxes
#define MB_OK 0x00000000L
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
// The icon is a number within these bits: MB_ICONEXCLAMATION (0x30) contains both MB_ICONHAND and
// MB_ICONQUESTION, so mask first, then compare.
#define MB_ICONMASK 0x000000F0L
#define MB_SYSTEMMODAL 0x00001000L

#define IDOK 1
#define IDCANCEL 2
#define IDCLOSE 8

// Resource types
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

// Common dialogs
struct OPENFILENAMEA {
  // Tells the callee which form of the structure it was given, so set it before the call.
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  // Pairs of description and pattern, each string null-terminated, with one more null closing the
  // list.
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  // Capacity of lpstrFile in characters, terminating null included.
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  // The longer form of the structure adds members after this point.
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;

// The short form ends after lpTemplateName: 76 bytes on 32-bit Windows.
#define OPENFILENAME_SIZE_VERSION_400A (offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR))
// With 8-byte pointers the short form is 136 bytes and the whole structure 152, so use the macro
// and never a literal 76.
#define OPENFILENAME_SIZE_VERSION_400 OPENFILENAME_SIZE_VERSION_400A

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_EXPLORER 0x00080000

// A file dialog returns FALSE both on cancel and on failure; CommDlgExtendedError gives zero for a
// cancel and one of these codes for a failure.
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

// ShellExecute results at or below 32 are errors
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
// Codes 2, 3 and 5 match their SE_ERR_ counterparts, and ShellExecuteA also returns
// ERROR_BAD_FORMAT directly as its result.
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_BAD_FORMAT 11L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L

// Files
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(-1))
// INVALID_FILE_ATTRIBUTES has every bit set, so rule it out before testing one of these, or a
// missing path looks like a folder.
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define MOVEFILE_REPLACE_EXISTING 0x00000001
// MoveFileExA acts on MOVEFILE_REPLACE_EXISTING alone; even with this flag a move to another file
// system fails with ERROR_NOT_SAME_DEVICE.
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

// kernel32
DWORD GetModuleFileNameA(HMODULE module, LPSTR filename, DWORD size);
HMODULE GetModuleHandleA(LPCSTR name);
// Kept per thread. Read it only after a call has reported failure, since GetFileAttributesA leaves
// an older code in place when it succeeds.
DWORD GetLastError();
void SetLastError(DWORD error);
DWORD GetFileAttributesA(LPCSTR path);
// Acts on a symbolic link itself, whereas GetFileAttributesA follows the link to its target.
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);

// shlwapi
BOOL PathRemoveFileSpecA(LPSTR path);

// shell32
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);

// comdlg32
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
DWORD CommDlgExtendedError();

// user32: windows, dialogs and the message loop
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
HWND GetParent(HWND window);
HMENU GetMenu(HWND window);
LONG GetWindowLongA(HWND window, int index);
int GetWindowTextA(HWND window, LPSTR text, int capacity);
BOOL SetWindowTextA(HWND window, LPCSTR text);

// Gives 0 for WM_QUIT and -1 on an error, so a loop should run while the result is greater than
// zero.
BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
// Returns before the message is handled, so anything lParam points to must outlive the call;
// SendMessageA returns only after handling.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);

// user32: dialog controls
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
// The capacity counts the terminating null, so text of n characters needs n + 1.
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int capacity);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
