/* Preloaded by the end-to-end tests: uname() answers as macOS would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>
#include <sys/utsname.h>

int uname(struct utsname* buf) {
  int (*real_uname)(struct utsname*) = (int (*)(struct utsname*))dlsym(RTLD_NEXT, "uname");
  int rc = real_uname ? real_uname(buf) : -1;
  if (rc == 0) {
    strncpy(buf->sysname, "Darwin", sizeof buf->sysname - 1);
    buf->sysname[sizeof buf->sysname - 1] = '\0';
  }
  return rc;
}
