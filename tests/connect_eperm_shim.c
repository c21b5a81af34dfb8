/* Preloaded into node by a test: every connection to the network fails with
   EPERM, as on a Mac whose firewall, content filter or Screen Time blocks the
   program. Local sockets still connect. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <sys/socket.h>

int connect(int fd, const struct sockaddr* addr, socklen_t len) {
  if (addr != NULL && (addr->sa_family == AF_INET || addr->sa_family == AF_INET6)) {
    errno = EPERM;
    return -1;
  }
  int (*real_connect)(int, const struct sockaddr*, socklen_t) =
      (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "connect");
  if (real_connect == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return real_connect(fd, addr, len);
}
