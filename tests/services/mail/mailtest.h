// Shared helpers of the mail tests.
#pragma once

#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "runtime/quendal.h"

// Sends the log to a fresh file for the life of the object; Text() closes it and returns
// what was written.
class LOGCAPTURE {
public:
    // The log is redirected in the constructor, so an object whose construction already logs must
    // be created after the capture.
    LOGCAPTURE()
    {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        char name[MAX_PATH];
        GetTempFileNameA(dir, "mlg", 0, name);
        Path = name;
        LogitOption(("/LOGIT:" + Path).c_str());
    }
    ~LOGCAPTURE()
    {
        Close();
        DeleteFileA(Path.c_str());
    }
    LOGCAPTURE(const LOGCAPTURE&) = delete;
    LOGCAPTURE& operator=(const LOGCAPTURE&) = delete;

    std::string Text()
    {
        // Closing first means that nothing logged after this call is captured. A second call reads
        // the same file again.
        Close();
        std::string text;
        FILE* f = fopen(Path.c_str(), "rb");
        if (!f) return text;
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) text.append(chunk, n);
        fclose(f);
        return text;
    }

private:
    void Close()
    {
        // The flag lets the close run once. After Text(), the destructor therefore leaves alone a
        // log that was opened elsewhere in the meantime.
        if (Open) LogitOption("/LOGITCLOSE");
        Open = false;
    }
    std::string Path;
    bool Open = true;
};

inline std::vector<std::string> SplitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // Only a non-empty rest counts as a line: "a\r\n\r\n" gives "a" and "", while "a\r\n" gives
    // just "a" and empty text gives no lines.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}
