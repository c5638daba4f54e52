/* Dialog template numbers and control ids of the language resource modules.
 *
 * Every language's .rc includes this header, so the ids cannot drift between
 * languages. Like textids.h it is plain preprocessor text for the resource
 * compiler and C++ alike. Several pages reuse a number for different kinds
 * of control; each page has its own names for them.
 */
#ifndef QUENDAL_RESOURCES_DIALOGIDS_H
#define QUENDAL_RESOURCES_DIALOGIDS_H

/* Dialog templates. */
#define IDD_WIZARD_FRAME                10702
#define IDD_PAGE_INSTALL_TYPE           2001
#define IDD_PAGE_DIRECTORY              2002
#define IDD_PAGE_LICENSE                2003
#define IDD_PAGE_COPY                   2004
#define IDD_PAGE_PROGRAM_GROUP          2005
#define IDD_PAGE_ADVERTISEMENT          2006
#define IDD_PAGE_FINISH                 2009
#define IDD_PAGE_DATA_FOLDER            2010
#define IDD_PAGE_USAGE_TYPE             2011
#define IDD_PAGE_FEEDBACK               2013
#define IDD_PAGE_REMOVAL_OPTIONS        2014
#define IDD_PAGE_REMOVAL_PROGRESS       2015
#define IDD_MAIL                        2090

#define QUENDAL_DIALOG_IDS(X) \
  X(IDD_WIZARD_FRAME) \
  X(IDD_PAGE_INSTALL_TYPE) \
  X(IDD_PAGE_DIRECTORY) \
  X(IDD_PAGE_LICENSE) \
  X(IDD_PAGE_COPY) \
  X(IDD_PAGE_PROGRAM_GROUP) \
  X(IDD_PAGE_ADVERTISEMENT) \
  X(IDD_PAGE_FINISH) \
  X(IDD_PAGE_DATA_FOLDER) \
  X(IDD_PAGE_USAGE_TYPE) \
  X(IDD_PAGE_FEEDBACK) \
  X(IDD_PAGE_REMOVAL_OPTIONS) \
  X(IDD_PAGE_REMOVAL_PROGRESS) \
  X(IDD_MAIL)

/* Wizard frame. The two separator lines are created by the program. */
#define IDC_WIZARD_LINE_HEADER          100
#define IDC_WIZARD_LINE_BUTTONS         101
#define IDC_WIZARD_TITLE                666
#define IDC_WIZARD_SUBTITLE             667
#define IDC_WIZARD_HEADER_ICON          916
#define IDC_WIZARD_HEADER               915
#define IDC_WIZARD_PAGE_AREA            914
#define IDC_WIZARD_SPARE                901   /* hidden by the program */
#define IDC_WIZARD_BACK                 148
#define IDC_WIZARD_NEXT                 149
#define IDC_WIZARD_CANCEL               2     /* IDCANCEL */

/* Installation type page. */
#define IDC_TYPE_NEW                    401
#define IDC_TYPE_SAME_VERSION           402
#define IDC_TYPE_UPDATE                 403
#define IDC_TYPE_NEW_INFO               411
#define IDC_TYPE_SAME_VERSION_INFO      412
#define IDC_TYPE_UPDATE_INFO            413

/* Target directory page. */
#define IDC_DIR_EDIT                    201
#define IDC_DIR_NOTICE                  202
#define IDC_DIR_BROWSE                  101
#define IDC_DIR_INTRO                   203
#define IDC_DIR_SPACE_REQUIRED          204
#define IDC_DIR_SPACE_AVAILABLE         205
#define IDC_DIR_PROBLEM                 206

/* Licence agreement page. */
#define IDC_LICENSE_TEXT                201
#define IDC_LICENSE_AGREE               301
#define IDC_LICENSE_PRINT               101

/* Copy page; the placeholder is replaced by a progress bar of the same id. */
#define IDC_COPY_STATUS                 201
#define IDC_COPY_PROGRESS               901
#define IDC_COPY_FILE                   204
#define IDC_COPY_SHOW_DETAILS           102
#define IDC_COPY_DETAILS                203

/* Program group page. */
#define IDC_GROUP_USER                  401
#define IDC_GROUP_ALL_USERS             402
#define IDC_GROUP_NONE                  403
#define IDC_GROUP_DESKTOP_ICON          301

/* Advertisement page; the two teaser lines hold "$PROG". */
#define IDC_ADV_TEASER1                 650
#define IDC_ADV_TEASER2                 651
#define IDC_ADV_DESCRIPTION             201
#define IDC_ADV_LINK                    101

/* Finish page. */
#define IDC_FINISH_MESSAGE              651
#define IDC_FINISH_PICTURE              2070
#define IDC_FINISH_START                302
#define IDC_FINISH_README               303

/* Data folder page; IDC_DATA_USER_PROFILE holds "$(PATH)". */
#define IDC_DATA_USER_PROFILE           401
#define IDC_DATA_PROGRAM_FOLDER         402
#define IDC_DATA_ALL_USERS              403
#define IDC_DATA_CUSTOM                 404
#define IDC_DATA_APPDATA                405
#define IDC_DATA_CUSTOM_EDIT            201
#define IDC_DATA_BROWSE                 101

/* Usage type page: usage types 1 to 5 and the list of interface levels. */
#define IDC_USAGE_TYPE1                 401
#define IDC_USAGE_TYPE2                 402
#define IDC_USAGE_TYPE3                 403
#define IDC_USAGE_TYPE4                 404
#define IDC_USAGE_TYPE5                 405
#define IDC_USAGE_LIST                  501

/* Removal feedback page. */
#define IDC_FEEDBACK_COMMENT            202
#define IDC_FEEDBACK_SEND               110

/* Removal options page. */
#define IDC_REMOVE_KEEP_DATA            401
#define IDC_REMOVE_EVERYTHING           402

/* Removal progress page; the placeholder becomes a progress bar. */
#define IDC_REMOVE_STATUS               201
#define IDC_REMOVE_DATA_STATUS          202
#define IDC_REMOVE_PROGRESS             901

/* Mail dialog. */
#define IDC_MAIL_TO                     1001
#define IDC_MAIL_FROM                   1002
#define IDC_MAIL_SUBJECT                1003
#define IDC_MAIL_TEXT                   1004
#define IDC_MAIL_STATUS                 1005
#define IDC_MAIL_SEND                   1009

#endif
