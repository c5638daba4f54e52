/* Text numbers of the language resource modules.
 *
 * This header is read by the resource compiler as well as by C++, so it
 * holds nothing but preprocessor definitions. Every language module must
 * define every number below; QUENDAL_TEXT_IDS lists them all so that code
 * and tests can walk the complete set: QUENDAL_TEXT_IDS(X) expands X(name)
 * once per text, where name expands to the number and #name is the name.
 *
 * Placeholders that the program replaces are noted beside each text; a
 * translation must keep exactly those placeholders and no others.
 */
#ifndef QUENDAL_RESOURCES_TEXTIDS_H
#define QUENDAL_RESOURCES_TEXTIDS_H

/* Titles. "Quendal" in these two is replaced by the product name. */
#define IDS_SETUP_TITLE                 2900  /* wizard and box title; "Quendal" */
#define IDS_UNINSTALL_TITLE             2901  /* removal title; "Quendal" */

/* Header title and subtitle of the installation steps. */
#define IDS_DIR_TITLE                   2902  /* also the folder dialog's title */
#define IDS_DIR_SUBTITLE                2903
#define IDS_LICENSE_TITLE               2904
#define IDS_LICENSE_SUBTITLE            2905
#define IDS_COPY_TITLE                  2906
#define IDS_COPY_SUBTITLE               2907
#define IDS_TYPE_TITLE                  2912  /* the product title is appended directly */
#define IDS_TYPE_SUBTITLE               2913
#define IDS_ADV_TITLE                   2914  /* "$PROG" = product name */
#define IDS_ADV_SUBTITLE                2915  /* "$PROG" = advertised product */
#define IDS_GROUP_TITLE                 2916
#define IDS_GROUP_SUBTITLE              2917
#define IDS_FINISH_TITLE                2918
#define IDS_FINISH_SUBTITLE             2919  /* "$PROG" = product name */
#define IDS_DATA_FOLDER_TITLE           2920
#define IDS_DATA_FOLDER_SUBTITLE        2921
#define IDS_USAGE_TITLE                 2922
#define IDS_USAGE_SUBTITLE              2923

/* Status lines of the copy page. */
#define IDS_COPY_RUNNING                2909
#define IDS_COPY_DONE                   2911

/* Header title and subtitle of the removal steps. */
#define IDS_FEEDBACK_TITLE              2932
#define IDS_FEEDBACK_SUBTITLE           2933
#define IDS_REMOVAL_OPTIONS_TITLE       2934
#define IDS_REMOVAL_OPTIONS_SUBTITLE    2935
#define IDS_REMOVAL_PROGRESS_TITLE      2936
#define IDS_REMOVAL_PROGRESS_SUBTITLE   2937
#define IDS_REMOVAL_DONE_TITLE          2938
#define IDS_REMOVAL_DATA_REMOVED        2939

/* Product pages. */
#define IDS_MIGRATE_QUESTION            2950  /* format: "%s" = earlier program folder */
#define IDS_USAGE_LIST                  2951  /* list entries separated by "|" */

/* Values the program interprets. */
#define IDS_LANGUAGE_SUFFIX             2980  /* suffix of language variants of setup.cfg keys */
#define IDS_LICENSE_NUMBER              2984  /* 49 German agreement, 12 French, other English */

/* Messages and questions of the installation. */
#define IDS_DEVICE_MANAGER_MISSING      2983
#define IDS_CONFIG_UNREADABLE           2985
#define IDS_DATABASE_ENGINE_MISSING     2986
#define IDS_DISTRIBUTION_DAMAGED        3040  /* an archive differs from the digest in setup.cfg */
#define IDS_CANCEL_INSTALL_QUESTION     2987  /* Yes continues the wizard, No quits */
#define IDS_EXTRACT_FAILED_QUESTION     2988  /* "$FILE", "$PROGRAM"; Yes retries */
#define IDS_OVERWRITE_QUESTION          2992  /* format: "%s" = file name or description; Yes replaces */
#define IDS_OVERWRITE_TITLE             2993
#define IDS_INSTALL_DONE                2994  /* "$PROGRAM" */
#define IDS_UNINSTALL_SHORTCUT          2998  /* "$PROGRAM"; used as a file name */
#define IDS_FINISH_BUTTON               3000  /* caption of Cancel on the last page */

/* Messages and questions of the removal. */
#define IDS_REMOVE_QUESTION             2989  /* "$PROGRAM" */
#define IDS_FEEDBACK_MAIL_TITLE         2995  /* first "|" field is the mail dialog's title */
#define IDS_CANCEL_REMOVAL_QUESTION     2997  /* Yes continues the wizard, No quits */
#define IDS_REMOVE_ALL_WARNING          3008  /* "$PROGRAM", "$DIR"; followed by 3009 */
#define IDS_REMOVE_ALL_QUESTION         3009
#define IDS_DELETE_DATA_WARNING         3010  /* "$PROGRAM", "$DIR"; followed by 3011 */
#define IDS_DELETE_DATA_QUESTION        3011

/* Notices on the directory page when an earlier version exists. */
#define IDS_DIR_NOTICE_V5               3013
#define IDS_DIR_NOTICE_V6               3014

/* Results of maintenance commands. */
#define IDS_PRINTER_ADDED               3300
#define IDS_PRINTER_REMOVED             3301
#define IDS_REGISTRY_WRITE_FAILED       3302
#define IDS_REGISTRY_WRITTEN            3303

/* Results of a removal that could not do everything. */
#define IDS_REMOVAL_REFUSED_TITLE       3420
#define IDS_REMOVAL_REFUSED_PATH        3421  /* "$DIR" */
#define IDS_REMOVAL_REFUSED_MARK        3422  /* "$DIR" */
#define IDS_REMOVAL_REFUSED_SYSTEM      3423  /* "$DIR" */
#define IDS_REMOVAL_REFUSED_GROUP       3426  /* "$DIR": the program group */
#define IDS_REMOVAL_KEPT_CHANGED        3424  /* "$DIR", "$FILES" */
#define IDS_PRODUCT_BUSY                3425  /* "$PROGRAM" */
/* Checks before copying, undo, and files in use. */
#define IDS_CHECK_ARCHIVE_MISSING       3170  /* "$FILE" */
#define IDS_CHECK_ARCHIVE_DAMAGED       3171  /* "$FILE", "$ENTRY" */
#define IDS_CHECK_ARCHIVE_UNSUPPORTED   3172  /* "$FILE", "$ENTRY" */
#define IDS_CHECK_ARCHIVE_OVERSIZED     3173  /* "$FILE", "$ENTRY" */
#define IDS_CHECK_NO_SPACE              3174  /* "$NEEDED", "$FREE", "$DIR" */
#define IDS_CHECK_NO_FOLDER             3175  /* "$DIR" */
#define IDS_CHECK_NO_JOURNAL            3176  /* "$DIR" */
#define IDS_COPY_UNDONE                 3177  /* "$PROGRAM" */
#define IDS_COPY_UNDOING                3178
#define IDS_FILE_IN_USE_QUESTION        3179  /* "$FILE", "$HOLDER" (3180 or nothing); Retry, Ignore, Abort */
#define IDS_FILE_IN_USE_HOLDER          3180  /* "$PROGRAM" */
#define IDS_COPY_RESTART_NEEDED         3181
#define IDS_REMOVAL_RESTART_NEEDED      3182  /* "$FILES" = one file per line */

/* Unattended installation and removal. */
#define IDS_BAD_COMMAND_LINE            3460
#define IDS_DIR_REFUSED                 3461  /* "$DIR" */
#define IDS_TYPE_REFUSED                3462
#define IDS_FINISH_RESTART              3464  /* appended to the finish message */
#define IDS_UNATTENDED_HELP             3465  /* switch names and numbers stay as they are */
#define IDS_UNATTENDED_HELP_CODES       3466  /* follows 3465; the numbers stay as they are */

/* Title of a message box that is given none. */
#define IDS_DEFAULT_MESSAGE_TITLE       10001

/* Space and folder checks of the directory page. "$SIZE" = a size with its unit, "$DRIVE" = a drive ("C:"), "$DIR" = a folder. */
#define IDS_SIZE_UNITS                  3400  /* kilo, mega, giga byte units and the decimal separator, "|" between */
#define IDS_DIR_SPACE_REQUIRED          3401  /* "$SIZE" */
#define IDS_DIR_SPACE_AVAILABLE         3402  /* "$DRIVE", "$SIZE" */
#define IDS_DIR_NOT_FULL                3404
#define IDS_DIR_NO_DRIVE                3405  /* "$DRIVE" */
#define IDS_DIR_CANNOT_CREATE           3406  /* "$DIR" */
#define IDS_DIR_CANNOT_WRITE            3407  /* "$DIR" */
#define IDS_DIR_NO_ROOM                 3408  /* "$DRIVE" */
#define IDS_DIR_FIXED                   3409

/* Options of the finish page. "$PROGRAM" = product name. */
#define IDS_FINISH_START                3410  /* "$PROGRAM" */
#define IDS_FINISH_README               3411

/* The removal's last page. "$PROGRAM" = product name. */
#define IDS_REMOVAL_DONE_SUBTITLE       3412  /* "$PROGRAM" */
#define IDS_REMOVAL_DONE_TEXT           3413

/* Lines of the copy page's details list. "$FILE" = a file or a registry key. */
#define IDS_COPY_DETAIL_FILE            3440  /* "$FILE" */
#define IDS_COPY_DETAIL_KEY             3441  /* "$FILE" */

/* Subject of the removal's feedback mail. */
#define IDS_FEEDBACK_MAIL_SUBJECT       3442  /* "$PROGRAM", "$VERSION" */

#define QUENDAL_TEXT_IDS(X) \
  X(IDS_SETUP_TITLE) \
  X(IDS_UNINSTALL_TITLE) \
  X(IDS_DIR_TITLE) \
  X(IDS_DIR_SUBTITLE) \
  X(IDS_LICENSE_TITLE) \
  X(IDS_LICENSE_SUBTITLE) \
  X(IDS_COPY_TITLE) \
  X(IDS_COPY_SUBTITLE) \
  X(IDS_COPY_RUNNING) \
  X(IDS_COPY_DONE) \
  X(IDS_TYPE_TITLE) \
  X(IDS_TYPE_SUBTITLE) \
  X(IDS_ADV_TITLE) \
  X(IDS_ADV_SUBTITLE) \
  X(IDS_GROUP_TITLE) \
  X(IDS_GROUP_SUBTITLE) \
  X(IDS_FINISH_TITLE) \
  X(IDS_FINISH_SUBTITLE) \
  X(IDS_DATA_FOLDER_TITLE) \
  X(IDS_DATA_FOLDER_SUBTITLE) \
  X(IDS_USAGE_TITLE) \
  X(IDS_USAGE_SUBTITLE) \
  X(IDS_FEEDBACK_TITLE) \
  X(IDS_FEEDBACK_SUBTITLE) \
  X(IDS_REMOVAL_OPTIONS_TITLE) \
  X(IDS_REMOVAL_OPTIONS_SUBTITLE) \
  X(IDS_REMOVAL_PROGRESS_TITLE) \
  X(IDS_REMOVAL_PROGRESS_SUBTITLE) \
  X(IDS_REMOVAL_DONE_TITLE) \
  X(IDS_REMOVAL_DATA_REMOVED) \
  X(IDS_MIGRATE_QUESTION) \
  X(IDS_USAGE_LIST) \
  X(IDS_LANGUAGE_SUFFIX) \
  X(IDS_DEVICE_MANAGER_MISSING) \
  X(IDS_LICENSE_NUMBER) \
  X(IDS_CONFIG_UNREADABLE) \
  X(IDS_DATABASE_ENGINE_MISSING) \
  X(IDS_DISTRIBUTION_DAMAGED) \
  X(IDS_CANCEL_INSTALL_QUESTION) \
  X(IDS_EXTRACT_FAILED_QUESTION) \
  X(IDS_REMOVE_QUESTION) \
  X(IDS_OVERWRITE_QUESTION) \
  X(IDS_OVERWRITE_TITLE) \
  X(IDS_INSTALL_DONE) \
  X(IDS_FEEDBACK_MAIL_TITLE) \
  X(IDS_CANCEL_REMOVAL_QUESTION) \
  X(IDS_UNINSTALL_SHORTCUT) \
  X(IDS_FINISH_BUTTON) \
  X(IDS_REMOVE_ALL_WARNING) \
  X(IDS_REMOVE_ALL_QUESTION) \
  X(IDS_DELETE_DATA_WARNING) \
  X(IDS_DELETE_DATA_QUESTION) \
  X(IDS_DIR_NOTICE_V5) \
  X(IDS_DIR_NOTICE_V6) \
  X(IDS_PRINTER_ADDED) \
  X(IDS_PRINTER_REMOVED) \
  X(IDS_REGISTRY_WRITE_FAILED) \
  X(IDS_REGISTRY_WRITTEN) \
  X(IDS_SIZE_UNITS) \
  X(IDS_DIR_SPACE_REQUIRED) \
  X(IDS_DIR_SPACE_AVAILABLE) \
  X(IDS_DIR_NOT_FULL) \
  X(IDS_DIR_NO_DRIVE) \
  X(IDS_DIR_CANNOT_CREATE) \
  X(IDS_DIR_CANNOT_WRITE) \
  X(IDS_DIR_NO_ROOM) \
  X(IDS_DIR_FIXED) \
  X(IDS_REMOVAL_REFUSED_TITLE) \
  X(IDS_REMOVAL_REFUSED_PATH) \
  X(IDS_REMOVAL_REFUSED_MARK) \
  X(IDS_REMOVAL_REFUSED_SYSTEM) \
  X(IDS_REMOVAL_REFUSED_GROUP) \
  X(IDS_REMOVAL_KEPT_CHANGED) \
  X(IDS_PRODUCT_BUSY) \
  X(IDS_FINISH_START) \
  X(IDS_FINISH_README) \
  X(IDS_CHECK_ARCHIVE_MISSING) \
  X(IDS_CHECK_ARCHIVE_DAMAGED) \
  X(IDS_CHECK_ARCHIVE_UNSUPPORTED) \
  X(IDS_CHECK_ARCHIVE_OVERSIZED) \
  X(IDS_CHECK_NO_SPACE) \
  X(IDS_CHECK_NO_FOLDER) \
  X(IDS_CHECK_NO_JOURNAL) \
  X(IDS_COPY_UNDONE) \
  X(IDS_COPY_UNDOING) \
  X(IDS_FILE_IN_USE_QUESTION) \
  X(IDS_FILE_IN_USE_HOLDER) \
  X(IDS_COPY_RESTART_NEEDED) \
  X(IDS_REMOVAL_RESTART_NEEDED) \
  X(IDS_REMOVAL_DONE_SUBTITLE) \
  X(IDS_REMOVAL_DONE_TEXT) \
  X(IDS_DEFAULT_MESSAGE_TITLE) \
  X(IDS_BAD_COMMAND_LINE) \
  X(IDS_DIR_REFUSED) \
  X(IDS_TYPE_REFUSED) \
  X(IDS_FINISH_RESTART) \
  X(IDS_UNATTENDED_HELP) \
  X(IDS_UNATTENDED_HELP_CODES) \
  X(IDS_COPY_DETAIL_FILE) \
  X(IDS_COPY_DETAIL_KEY) \
  X(IDS_FEEDBACK_MAIL_SUBJECT)

#endif
