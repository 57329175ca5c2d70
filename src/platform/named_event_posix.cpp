#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/named_event.h"
#include "platform/session_dir_posix.h"
#include "platform/unique_fd_posix.h"

// An event is a datagram socket bound to a file in the session's object folder. The bound
// socket is the one waiting holder; a signal is one datagram. A file left behind by a process
// that died refuses connections, so it counts as no event and the next creator replaces it.
// Opening connects, which tells a live event from an absent one without signalling it.

namespace vorn::platform {

struct EventHandle {
  UniqueFd fd;
  std::string bound_path;  // set for the creating handle, which removes the file when closed
};

void EventHandleCloser::operator()(EventHandle* h) const noexcept {
  if (!h->bound_path.empty()) unlink(h->bound_path.c_str());
  delete h;
}

namespace {

std::expected<sockaddr_un, SystemError> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::unexpected(SystemError::os(ENAMETOOLONG));
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

std::expected<UniqueFd, SystemError> datagram_socket() {
  UniqueFd fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(SystemError::last_os());
  return fd;
}

// Connects `fd` to the event's socket; ECONNREFUSED and ENOENT mean nobody holds the event.
int connect_to(int fd, const sockaddr_un& address) {
  return connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// The event's file, its address, and a fresh socket to bind or connect with.
struct EventEndpoint {
  std::string path;
  sockaddr_un address;
  UniqueFd fd;
};

std::expected<EventEndpoint, SystemError> event_endpoint(std::string_view name) {
  auto dir = session_object_dir();
  if (!dir) return std::unexpected(dir.error());
  std::string path = *dir + "/" + session_object_file_name(name) + ".event";
  auto address = socket_address(path);
  if (!address) return std::unexpected(address.error());
  auto fd = datagram_socket();
  if (!fd) return std::unexpected(fd.error());
  return EventEndpoint{std::move(path), *address, std::move(*fd)};
}

bool nobody_holds(int error) { return error == ECONNREFUSED || error == ENOENT; }

// Binds `fd` to the event's file, replacing a file whose holder is gone. Runs under the
// event's creation lock so two creators cannot both replace it.
std::expected<void, SystemError> bind_event(int fd, const std::string& path,
                                            const sockaddr_un& address) {
  const auto* raw = reinterpret_cast<const sockaddr*>(&address);
  if (bind(fd, raw, sizeof address) == 0) return {};
  if (errno != EADDRINUSE) return std::unexpected(SystemError::last_os());
  auto probe = datagram_socket();
  if (!probe) return std::unexpected(probe.error());
  const int connected = connect_to(probe->get(), address);
  const int error = errno;
  probe->reset();
  if (connected == 0) return std::unexpected(SystemError::os(EADDRINUSE));
  if (!nobody_holds(error)) return std::unexpected(SystemError::os(error));
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(SystemError::last_os());
  if (bind(fd, raw, sizeof address) != 0) return std::unexpected(SystemError::last_os());
  return {};
}

std::expected<void, SystemError> bind_under_creation_lock(int fd, const std::string& path,
                                                          const sockaddr_un& address) {
  const std::string lock_path = path + ".lock";
  const UniqueFd lock(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return std::unexpected(SystemError::last_os());
  int locked;
  do {
    locked = flock(lock.get(), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return std::unexpected(SystemError::last_os());
  return bind_event(fd, path, address);
}

}  // namespace

std::expected<NamedEvent, SystemError> NamedEvent::create(std::string_view name) {
  auto endpoint = event_endpoint(name);
  if (!endpoint) return std::unexpected(endpoint.error());
  if (auto bound = bind_under_creation_lock(endpoint->fd.get(), endpoint->path, endpoint->address);
      !bound)
    return std::unexpected(bound.error());
  return NamedEvent(new EventHandle{std::move(endpoint->fd), endpoint->path});
}

std::expected<std::optional<NamedEvent>, SystemError> NamedEvent::open_for_signal(
    std::string_view name) {
  auto endpoint = event_endpoint(name);
  if (!endpoint) return std::unexpected(endpoint.error());
  if (connect_to(endpoint->fd.get(), endpoint->address) != 0) {
    if (nobody_holds(errno)) return std::nullopt;
    return std::unexpected(SystemError::last_os());
  }
  return NamedEvent(new EventHandle{std::move(endpoint->fd), {}});
}

std::expected<void, SystemError> NamedEvent::signal() {
  const char byte = 1;
  ssize_t sent;
  if (handle_->bound_path.empty()) {
    sent = send(handle_->fd.get(), &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  } else {
    auto address = socket_address(handle_->bound_path);
    if (!address) return std::unexpected(address.error());
    sent = sendto(handle_->fd.get(), &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  }
  // A full queue already holds a pending signal, and a holder that went away after the open
  // leaves an event nobody waits on: both are a set event, as on Windows.
  if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNREFUSED)
    return std::unexpected(SystemError::last_os());
  return {};
}

std::expected<void, SystemError> NamedEvent::wait() {
  char byte;
  ssize_t received;
  do {
    received = recv(handle_->fd.get(), &byte, 1, 0);
  } while (received < 0 && errno == EINTR);
  if (received < 0) return std::unexpected(SystemError::last_os());
  // Auto-reset: signals that queued up while nobody waited are consumed by this one wake.
  while (recv(handle_->fd.get(), &byte, 1, MSG_DONTWAIT) >= 0) {
  }
  return {};
}

}  // namespace vorn::platform
