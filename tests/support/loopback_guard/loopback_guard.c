/* Preloaded into every test process (and the programs tests start): stops a process that tries
 * to reach a host outside this machine. Tests address the loopback range 127.0.0.0/8 only, or
 * hosts inside network namespaces they made themselves; a TCP connect or a datagram to any other
 * IPv4 or IPv6 destination aborts the process with a message naming it.
 *
 * A process that runs in a network namespace other than the machine's own (the discovery tests'
 * namespaces) may address anything: nothing there leads out of the machine.
 *
 * Written in C with no allocation on the checked path, so it can sit under the sanitizers'
 * runtimes and in processes that fork. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

/* Tests look this symbol up to know that the guard is in place. */
__attribute__((visibility("default"))) const int lv_loopback_guard_active = 1;

typedef int (*connect_fn)(int, const struct sockaddr*, socklen_t);
typedef ssize_t (*sendto_fn)(int, const void*, size_t, int, const struct sockaddr*, socklen_t);
typedef ssize_t (*sendmsg_fn)(int, const struct msghdr*, int);
typedef int (*sendmmsg_fn)(int, struct mmsghdr*, unsigned int, int);

static int is_loopback_v4(const struct in_addr* a)
{
    return (ntohl(a->s_addr) >> 24) == 127;
}

static int is_loopback_v6(const struct in6_addr* a)
{
    if (IN6_IS_ADDR_LOOPBACK(a))
        return 1;
    if (IN6_IS_ADDR_V4MAPPED(a)) {
        struct in_addr v4;
        memcpy(&v4, &a->s6_addr[12], 4);
        return is_loopback_v4(&v4);
    }
    return 0;
}

/* The machine's own network namespace is the one the test started in. The first guarded process
 * of a run (the test) writes it into the environment, which the processes it starts inherit; a
 * process that runs in another namespace (made with unshare or entered with ip netns exec) is
 * in one the test made itself. Process 1's namespace is no guide: in a container it may be
 * another one, or not readable at all. */
static const char home_variable[] = "LV_GUARD_HOME_NETNS";

static int read_netns(char* text, size_t size)
{
    struct stat self;
    if (stat("/proc/self/ns/net", &self) != 0)
        return 0;
    snprintf(text, size, "%lu:%lu", (unsigned long)self.st_dev, (unsigned long)self.st_ino);
    return 1;
}

__attribute__((constructor)) static void remember_home_netns(void)
{
    char text[64];
    if (getenv(home_variable) == NULL && read_netns(text, sizeof text))
        setenv(home_variable, text, 0);
}

static int in_private_netns(void)
{
    char text[64];
    const char* home = getenv(home_variable);
    if (home == NULL || !read_netns(text, sizeof text))
        return 0;
    return strcmp(home, text) != 0;
}

/* Fills `text` with "address:port" of a destination that leaves the machine; 0 when the
 * destination is allowed (loopback, a local socket family, no address at all). */
static int describe_outside(const struct sockaddr* addr, socklen_t len, char* text, size_t size)
{
    char host[INET6_ADDRSTRLEN];
    if (addr == NULL)
        return 0;
    if (addr->sa_family == AF_INET && len >= (socklen_t)sizeof(struct sockaddr_in)) {
        const struct sockaddr_in* in = (const struct sockaddr_in*)addr;
        if (is_loopback_v4(&in->sin_addr))
            return 0;
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        snprintf(text, size, "%s:%u", host, (unsigned)ntohs(in->sin_port));
        return 1;
    }
    if (addr->sa_family == AF_INET6 && len >= (socklen_t)sizeof(struct sockaddr_in6)) {
        const struct sockaddr_in6* in6 = (const struct sockaddr_in6*)addr;
        if (is_loopback_v6(&in6->sin6_addr))
            return 0;
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        snprintf(text, size, "[%s]:%u", host, (unsigned)ntohs(in6->sin6_port));
        return 1;
    }
    return 0;
}

static void check_destination(const struct sockaddr* addr, socklen_t len)
{
    char where[INET6_ADDRSTRLEN + 16];
    char message[256];
    if (!describe_outside(addr, len, where, sizeof where) || in_private_netns())
        return;
    int n = snprintf(message, sizeof message, "test tried to reach %s; tests address loopback only\n", where);
    if (n > 0) {
        ssize_t ignored = write(STDERR_FILENO, message, (size_t)n < sizeof message ? (size_t)n : sizeof message - 1);
        (void)ignored;
    }
    abort();
}

static void* next_connect;
static void* next_sendto;
static void* next_sendmsg;
static void* next_sendmmsg;

static void* next_symbol(const char* name)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == NULL) {
        static const char text[] = "loopback guard: cannot find the next socket call\n";
        ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
        (void)ignored;
        abort();
    }
    return symbol;
}

/* The libc (or sanitizer) call behind ours, looked up once; threads that race here store the
 * same value. */
static void* next_symbol_cached(void** slot, const char* name)
{
    void* symbol = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (symbol == NULL) {
        symbol = next_symbol(name);
        __atomic_store_n(slot, symbol, __ATOMIC_RELEASE);
    }
    return symbol;
}

__attribute__((visibility("default"))) int connect(int fd, const struct sockaddr* addr, socklen_t len)
{
    connect_fn next = (connect_fn)next_symbol_cached(&next_connect, "connect");
    check_destination(addr, len);
    return next(fd, addr, len);
}

__attribute__((visibility("default"))) ssize_t sendto(int fd, const void* data, size_t size, int flags,
                                                      const struct sockaddr* addr, socklen_t len)
{
    sendto_fn next = (sendto_fn)next_symbol_cached(&next_sendto, "sendto");
    check_destination(addr, len);
    return next(fd, data, size, flags, addr, len);
}

__attribute__((visibility("default"))) ssize_t sendmsg(int fd, const struct msghdr* msg, int flags)
{
    sendmsg_fn next = (sendmsg_fn)next_symbol_cached(&next_sendmsg, "sendmsg");
    if (msg != NULL)
        check_destination((const struct sockaddr*)msg->msg_name, msg->msg_namelen);
    return next(fd, msg, flags);
}

__attribute__((visibility("default"))) int sendmmsg(int fd, struct mmsghdr* msgs, unsigned int count, int flags)
{
    sendmmsg_fn next = (sendmmsg_fn)next_symbol_cached(&next_sendmmsg, "sendmmsg");
    for (unsigned int i = 0; msgs != NULL && i < count; ++i)
        check_destination((const struct sockaddr*)msgs[i].msg_hdr.msg_name, msgs[i].msg_hdr.msg_namelen);
    return next(fd, msgs, count, flags);
}
