#include <fcntl.h>
#include <sys/stat.h>
