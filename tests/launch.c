// launch.exe PROGRAM HEX: starts PROGRAM, a program in the launcher's own
// folder, with exactly the command line whose UTF-8 bytes HEX spells in
// hexadecimal, as Windows hands a program its command line (through
// CreateProcessW, no shell between), with the launcher's standard
// streams; and exits with its status. The program tests start a Windows
// program through it to give it a command line of their choosing: Wine
// makes a program's command line from its Unix arguments by quoting of
// its own, so that a line of doubled quotation marks, say, cannot be asked
// for that way. Its own failures exit 125, which no program of the family
// gives.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static int fail(const char* what) {
    fprintf(stderr, "launch: %s (Windows error %lu)\n", what, GetLastError());
    return 125;
}

static int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The UTF-16 of the UTF-8 bytes that hex spells, or null.
static wchar_t* commandLine(const char* hex) {
    size_t length = strlen(hex);
    if (length % 2 != 0)
        return NULL;
    char* bytes = malloc(length / 2 + 1);
    wchar_t* wide = malloc((length / 2 + 1) * sizeof(wchar_t));
    if (bytes == NULL || wide == NULL)
        return NULL;
    for (size_t i = 0; i < length / 2; ++i) {
        int high = hexDigit(hex[2 * i]), low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return NULL;
        bytes[i] = (char)(high << 4 | low);
    }
    bytes[length / 2] = '\0';
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, -1, wide,
                            (int)(length / 2 + 1)) == 0)
        return NULL;
    return wide;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: launch PROGRAM HEX\n");
        return 125;
    }
    // The program lies beside the launcher.
    wchar_t path[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return fail("cannot find the launcher's folder");
    wchar_t* slash = wcsrchr(path, L'\\');
    size_t folder = slash == NULL ? 0 : (size_t)(slash - path) + 1;
    if (MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, path + folder, (int)(MAX_PATH - folder)) == 0)
        return fail("the program's path is too long");
    wchar_t* line = commandLine(argv[2]);
    if (line == NULL) {
        fprintf(stderr, "launch: '%s' spells no UTF-8 in hexadecimal\n", argv[2]);
        return 125;
    }

    // The program's standard streams are the launcher's own, inherited.
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE streams[] = {startup.hStdInput, startup.hStdOutput, startup.hStdError};
    for (int i = 0; i < 3; ++i) {
        if (streams[i] != NULL && streams[i] != INVALID_HANDLE_VALUE)
            SetHandleInformation(streams[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    PROCESS_INFORMATION process;
    if (!CreateProcessW(path, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process))
        return fail("cannot start the program");
    DWORD status = 125;
    if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &status))
        return fail("cannot wait for the program");
    return (int)status;
}
