/*
 * setuphook.h - the interface between Quendal Setup and a product's hook module.
 *
 * A product takes part in its installation and removal by shipping a 32-bit DLL named
 * "SETUPHOOK.dll" beside setup.exe. Setup loads it from its own folder by full path, never
 * through the library search order (a DLL of that name in the current folder or on the path
 * is not used); the module's own dependencies may lie beside it or in the system folder.
 * Setup looks up the two exports below by their undecorated names and calls them at each step.
 *
 *   SetupHook      simple events; required. Without it Setup raises an assertion and sends
 *                  no simple event.
 *   NewSetupHook   extended events; optional. Without it no extended event is sent and no
 *                  built-in product hook is chosen.
 *
 * Both functions use the __stdcall calling convention (SETUPHOOK_CALL). A __stdcall
 * function carries a decorated symbol name ("_SetupHook@8"), so export the functions
 * through a module-definition file; do not mark them __declspec(dllexport), which would
 * export the decorated name as well. The .def file of the module:
 *
 *     LIBRARY SETUPHOOK
 *     EXPORTS
 *         SetupHook
 *         NewSetupHook
 *
 * Microsoft's linker maps these names to the decorated symbols by itself. With the GNU
 * linker (mingw-w64) either add -Wl,--enable-stdcall-fixup to the link, or name the
 * symbols in the .def file:
 *
 *     EXPORTS
 *         SetupHook=SetupHook@8
 *         NewSetupHook=NewSetupHook@24
 *
 * Check the result with "objdump -p SETUPHOOK.dll" or "dumpbin /exports SETUPHOOK.dll":
 * the export table must list exactly "NewSetupHook" and "SetupHook".
 *
 * Threads: most events arrive on Setup's user-interface thread. The copy worker sends
 * SetupHook SETUPHOOK_FILESCOPIED and NewSetupHook NEWSETUPHOOK_COPYSTART and
 * NEWSETUPHOOK_COPYDONE; the removal worker sends SetupHook SETUPHOOK_REMOVING and
 * SETUPHOOK_REMOVED and NewSetupHook NEWSETUPHOOK_REMOVESTART, NEWSETUPHOOK_REMOVINGDIR and
 * NEWSETUPHOOK_REMOVEDONE. A hook module must accept calls from those threads while the
 * user-interface thread runs the wizard.
 *
 * Texts are 8-bit, zero-terminated, in the system's ANSI code page, owned by Setup and
 * valid for the length of the call only; a hook never writes to them.
 */
#ifndef QUENDAL_SETUPHOOK_H
#define QUENDAL_SETUPHOOK_H

#include <windows.h>

#define SETUPHOOK_CALL __stdcall

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Events of SetupHook(event, text). Only the result of SETUPHOOK_ADMIN counts; for every
 * other event return TRUE.
 */
enum
{
    SETUPHOOK_CONFIGLOADED = 1,   /* text NULL: "setup.cfg" is loaded, the product hook chosen */
    SETUPHOOK_INSTALLED = 2,      /* text: target directory; the wizard ended with Finish */
    SETUPHOOK_REMOVING = 3,       /* text: directory being removed; nothing deleted yet */
    SETUPHOOK_REMOVED = 4,        /* text NULL: the uninstall entry is deleted */
    SETUPHOOK_FILESCOPIED = 8,    /* text: target directory; the product files are in place */
    SETUPHOOK_ADMIN = 256         /* text: value of the "ADMIN" switch; TRUE means done */
};

/*
 * Events of NewSetupHook(event, value, text1, text2, text3, data). The result is not used;
 * return 1. "wizard", "page" and "progress" below are window handles (HWND) of Setup's
 * wizard frame, its current page and the copy or removal page's progress bar; "number"
 * means data carries an integer, to be read as (int)(INT_PTR)data.
 *
 * event  value              text1 / text2 / text3         data
 *   0    0                  NULL                          SETUPHOOKSTEP[SETUPHOOK_MAXSTEPS]
 *   1    primary language   NULL                          Setup's configuration table (opaque)
 *   2    1 finished, 0 not  NULL                          NULL
 *   3    0                  wizard / NULL / NULL          const char *: product key being removed
 *   4    0                  NULL                          NULL
 *   5    step id            wizard / page / page proc.    number: the step's hookparam
 *   6    step id            wizard / page / page proc.    number: the page's result
 *   7    0                  wizard / progress / NULL      number: installation type
 *   8    0                  wizard / progress / NULL      NULL
 *   9    0                  NULL                          Setup's text of the group folder (opaque)
 *  10    0                  NULL                          const char *: value of "IniKey" or NULL
 *  11    0                  wizard / progress / NULL      number: removal option
 *  12    0                  wizard / progress / NULL      NULL
 *  13    1                  NULL                          NULL
 *  14    0                  wizard / progress / NULL      const char *: directory being removed
 *
 * The primary language is a Windows primary language id: 7 German, 9 English, 12 French,
 * 14 Hungarian, or another id of the user's.
 */
enum
{
    NEWSETUPHOOK_STEPTABLE = 0,          /* before the wizard is built; steps may be changed */
    NEWSETUPHOOK_CONFIG = 1,             /* right after NEWSETUPHOOK_STEPTABLE */
    NEWSETUPHOOK_WIZARDDONE = 2,         /* after the installation wizard */
    NEWSETUPHOOK_REMOVEWIZARD = 3,       /* removal wizard built, not yet run */
    NEWSETUPHOOK_REMOVEWIZARDDONE = 4,   /* after the removal wizard */
    NEWSETUPHOOK_PAGEBEFORE = 5,         /* before a page runs */
    NEWSETUPHOOK_PAGEAFTER = 6,          /* after a page ran */
    NEWSETUPHOOK_COPYSTART = 7,          /* the copy step starts */
    NEWSETUPHOOK_COPYDONE = 8,           /* copy step, after SetupHook SETUPHOOK_FILESCOPIED */
    NEWSETUPHOOK_GROUPFOLDER = 9,        /* program group folder fixed */
    NEWSETUPHOOK_SHORTCUTSRECORDED = 10, /* shortcut uninstall records written */
    NEWSETUPHOOK_REMOVESTART = 11,       /* removal work starts */
    NEWSETUPHOOK_REMOVEDONE = 12,        /* with SetupHook SETUPHOOK_REMOVED */
    NEWSETUPHOOK_INSTALLEND = 13,        /* last step of a finished installation */
    NEWSETUPHOOK_REMOVINGDIR = 14        /* with SetupHook SETUPHOOK_REMOVING */
};

/* Page results as they arrive in NEWSETUPHOOK_PAGEAFTER. */
enum
{
    SETUPHOOK_PAGE_CANCEL = 0,
    SETUPHOOK_PAGE_BACK = 148,
    SETUPHOOK_PAGE_NEXT = 149,
    SETUPHOOK_PAGE_REPEAT = -1
};

/* Step ids of the built-in wizard steps, as they arrive in the value of events 5 and 6. */
enum
{
    SETUPHOOK_STEP_TYPE = 1,
    SETUPHOOK_STEP_LICENSE = 2,
    SETUPHOOK_STEP_DIR = 3,
    SETUPHOOK_STEP_COPY = 4,
    SETUPHOOK_STEP_GROUP = 5,
    SETUPHOOK_STEP_ADV = 6,
    SETUPHOOK_STEP_FINISH = 7
};

/*
 * One entry of the step table handed over with NEWSETUPHOOK_STEPTABLE: seven 32-bit fields.
 * The table holds SETUPHOOK_MAXSTEPS entries and ends with the first entry whose idstep is
 * 0; all entries behind it are zero. A hook may reorder or remove entries and keep the end
 * entry in place; the page procedure belongs to Setup and is only copied, never called.
 */
#define SETUPHOOK_MAXSTEPS 14

typedef struct SETUPHOOKSTEP
{
    int idstep;       /* step id; 0 ends the table */
    int idtitle;      /* text number of the header title */
    int idsubtitle;   /* text number of the header subtitle */
    int iddialog;     /* dialog template number of the page */
    HMODULE hmodule;  /* module holding the template; NULL for Setup's language module */
    void *pfnPage;    /* Setup's page procedure */
    int hookparam;    /* handed to NEWSETUPHOOK_PAGEBEFORE as data */
} SETUPHOOKSTEP;

/* Fails to compile when a compiler lays the entry out differently from Setup. */
typedef char SETUPHOOKSTEP_SIZE_CHECK[sizeof(SETUPHOOKSTEP) == 28 ? 1 : -1];

/*
 * Unattended runs. Started with "/SILENT" or "/VERYSILENT", Setup shows no pages and asks
 * nothing; every event above still arrives, in the same order. A hook's own pages in the
 * step table are skipped, and a hook should then ask nothing and show nothing either. To
 * learn the run's mode a hook asks Setup's program, which exports SetupRunMode:
 *
 *     PFNSETUPRUNMODE runmode =
 *         (PFNSETUPRUNMODE)GetProcAddress(GetModuleHandleA(NULL), "SetupRunMode");
 *     int mode = runmode ? runmode() : SETUPRUNMODE_WIZARD;
 *     if ((mode & SETUPRUNMODE_MASK) != SETUPRUNMODE_WIZARD) ... take the default ...
 *
 * A Setup from before this interface has no such export; the hook then runs with the
 * wizard. The function may be called from any thread at any event.
 */
enum
{
    SETUPRUNMODE_WIZARD = 0,             /* pages and boxes as a person sees them */
    SETUPRUNMODE_SILENT = 1,             /* no pages and no questions; a progress window */
    SETUPRUNMODE_VERYSILENT = 2,         /* no window at all */
    SETUPRUNMODE_MASK = 0xFF,
    SETUPRUNMODE_SUPPRESSMSGBOXES = 0x100 /* flag: no message box is shown at all */
};
typedef int(__cdecl *PFNSETUPRUNMODE)(void);

typedef BOOL(SETUPHOOK_CALL *PFNSETUPHOOK)(int event, const char *text);
typedef int(SETUPHOOK_CALL *PFNNEWSETUPHOOK)(int event, int value, void *text1, void *text2,
                                             void *text3, void *data);

/* The exports a hook module defines. */
BOOL SETUPHOOK_CALL SetupHook(int event, const char *text);
int SETUPHOOK_CALL NewSetupHook(int event, int value, void *text1, void *text2, void *text3,
                                void *data);

#ifdef __cplusplus
}
#endif

#endif /* QUENDAL_SETUPHOOK_H */
