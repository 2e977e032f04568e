// Window styles and version values that the resource script names, with the
// platform's numbers (the script is compiled without any SDK headers).
// Only the resource script includes this.
#pragma once

#define WS_POPUP            0x80000000L
#define WS_VISIBLE          0x10000000L
#define WS_CAPTION          0x00C00000L
#define DS_FIXEDSYS         0x0008L
#define DS_SETFONT          0x0040L

#define WS_EX_CAPTIONOKBTN  0x80000000L
#define WS_EX_APPWINDOW     0x00040000L

#define ES_AUTOHSCROLL      0x0080L

#define VS_VERSION_INFO     1
#define VS_FF_DEBUG         0x1L
#define VOS__WINDOWS32      0x4L
#define VFT_APP             0x1L
