// The separator the program puts between a directory and a name.
#pragma once

#ifdef _WIN32
#define FW_PATH_SEPARATOR "\\"
#else
#define FW_PATH_SEPARATOR "/"
#endif
