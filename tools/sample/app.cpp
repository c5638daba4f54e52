// Quillfern, the sample product that the installer's sample distribution ships: a small note
// viewer that shows its name and version and, when started with a note file, the note.
#include <windows.h>

#include <string>

// The build gives the version bare (as the resource compiler needs it).
#define QUILLFERN_QUOTE2(x) #x
// The detour through a second macro is needed because # does not expand its argument: used
// directly, it would give the name QUILLFERN_VERSION_TEXT instead of its value.
#define QUILLFERN_QUOTE(x) QUILLFERN_QUOTE2(x)
#define QUILLFERN_VERSION QUILLFERN_QUOTE(QUILLFERN_VERSION_TEXT)

namespace {

const char kClassName[] = "QuillfernMain";
const char kTitle[] = "Quillfern " QUILLFERN_VERSION;
const int kNoteId = 100;

// Both fonts must exist before the window is created, since WM_CREATE already hands gTextFont to
// the edit control, and they must outlive the window that uses them.
HFONT gTitleFont;
HFONT gTextFont;

// The first argument of the command line, without its quotes; empty when there is none.
std::string FirstArgument(const char* commandLine) {
    std::string line(commandLine ? commandLine : "");
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    // Quotes let a path contain blanks: "C:\My notes\a.qfn" x gives C:\My notes\a.qfn. Without a
    // closing quote the rest of the line is taken.
    if (line[start] == '"') {
        size_t end = line.find('"', start + 1);
        return line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    size_t end = line.find_first_of(" \t", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The note's text with Windows line ends, at most 64 KB of it; empty when unreadable.
std::string ReadNote(const std::string& path) {
    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return text;
    char block[4096];
    DWORD got = 0;
    // The size is tested before each block, so sixteen full blocks of 4,096 bytes end the reading.
    while (text.size() < 65536 && ReadFile(file, block, sizeof block, &got, NULL) && got > 0)
        text.append(block, got);
    CloseHandle(file);
    std::string windows;
    for (size_t i = 0; i < text.size(); i++) {
        // The edit control breaks lines only at "\r\n". The test looks at the source text, so
        // existing pairs stay as they are: "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) windows += '\r';
        windows += text[i];
    }
    return windows;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // This is the last argument of CreateWindowExA in WinMain. It is needed only during
        // creation, as the edit control keeps its own copy of the text.
        const char* note = static_cast<const char*>(create->lpCreateParams);
        // Created without a size; the WM_SIZE that follows places it.
        HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", note,
                                    WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 0, 0,
                                    0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNoteId)),
                                    create->hInstance, NULL);
        SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(gTextFont), TRUE);
        return 0;
    }
    case WM_SIZE: {
        int width = LOWORD(lParam), height = HIWORD(lParam);
        // Leaves 64 pixels above for the title and 16 on the other sides: an area of 464 by 281
        // gives an edit control of 432 by 201. Very small windows get 0 instead of a negative
        // size.
        MoveWindow(GetDlgItem(window, kNoteId), 16, 64, width > 32 ? width - 32 : 0,
                   height > 80 ? height - 80 : 0, TRUE);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HGDIOBJ old = SelectObject(dc, gTitleFont);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(40, 90, 40));
        RECT area = {16, 12, 2000, 60};
        DrawTextA(dc, kTitle, -1, &area, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        // The font must not stay selected in the device context, or it could not be deleted at the
        // end.
        SelectObject(dc, old);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        // Makes GetMessageA return 0, which ends the loop in WinMain; the 0 given here becomes the
        // exit code.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
    std::string file = FirstArgument(commandLine);
    // A note that cannot be read gives an empty window, with the file's name still in the caption.
    std::string note = file.empty() ? std::string("No note is open. Open a .qfn note to read it here.")
                                    : ReadNote(file);
    gTitleFont = CreateFontA(-24, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    gTextFont = CreateFontA(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");

    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorA(NULL, MAKEINTRESOURCEA(32512));
    // A system colour given in place of a brush has to be raised by one, so that colour 0 differs
    // from no brush at all.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExA(&windowClass)) return 1;

    std::string caption = file.empty() ? std::string(kTitle) : file + " - " + kTitle;
    // The note's text travels as the creation parameter and is used before this call returns. The
    // cast only satisfies the parameter's type; WindowProc reads the text as const.
    HWND window = CreateWindowExA(0, kClassName, caption.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 480, 320, NULL, NULL, instance,
                                  const_cast<char*>(note.c_str()));
    if (!window) return 1;
    ShowWindow(window, show);
    UpdateWindow(window);

    MSG message;
    // GetMessageA returns -1 on an error, so a plain test for non-zero would not end the loop
    // then.
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    DeleteObject(gTitleFont);
    DeleteObject(gTextFont);
    return static_cast<int>(message.wParam);
}
