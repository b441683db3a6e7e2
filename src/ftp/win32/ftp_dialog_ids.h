#pragma once
// Control ids of the FTP window (FTPMAIN) and its new-connection form
// (FTPNEWCONN); shared by the .rc script and the dialog procedures.

#define VZ_FTP_LBL_LOCAL 1001
#define VZ_FTP_PC_DIR 1002
#define VZ_FTP_TREE 1003
#define VZ_FTP_LABEL1 1004
#define VZ_FTP_PC_FILE 1005
#define VZ_FTP_PUT 1006
#define VZ_FTP_GET 1007
#define VZ_FTP_BINARY 1008
#define VZ_FTP_LBL_HOST 1009
#define VZ_FTP_HOST_DIR 1010
#define VZ_FTP_HOST_LIST 1011
#define VZ_FTP_HOST_FILE 1012
#define VZ_FTP_CHDIR 1013
#define VZ_FTP_LABEL3 1014
#define VZ_FTP_PCDD 1015
#define VZ_FTP_PC_DOWN_DIR 1016
#define VZ_FTP_STATUS 1017

#define VZ_FTPNC_LABEL1 1101
#define VZ_FTPNC_HOST 1102
#define VZ_FTPNC_LABEL2 1103
#define VZ_FTPNC_PORT 1104
#define VZ_FTPNC_LABEL3 1105
#define VZ_FTPNC_USER 1106
#define VZ_FTPNC_LABEL4 1107
#define VZ_FTPNC_PASSWORD 1108
#define VZ_FTPNC_PASSIVE 1109
