#pragma once

// Receivers of the root's signals, one per argument shape. A root signal is connected through
// its meta-method to the `relay` slot of the matching shape, which converts the arguments and
// calls `target` at once, inside the page event that emitted the signal.

#include <QObject>
#include <QString>
#include <functional>
#include <string>

namespace vorn::quick_access::internal {

class RelayNone : public QObject {
  Q_OBJECT
 public:
  std::function<void()> target;
 public slots:
  void relay() { target(); }
};

class RelayString : public QObject {
  Q_OBJECT
 public:
  std::function<void(std::string)> target;
 public slots:
  void relay(const QString& a) { target(a.toStdString()); }
};

class RelayInt : public QObject {
  Q_OBJECT
 public:
  std::function<void(int)> target;
 public slots:
  void relay(int a) { target(a); }
};

class RelayBool : public QObject {
  Q_OBJECT
 public:
  std::function<void(bool)> target;
 public slots:
  void relay(bool a) { target(a); }
};

class RelayStringString : public QObject {
  Q_OBJECT
 public:
  std::function<void(std::string, std::string)> target;
 public slots:
  void relay(const QString& a, const QString& b) { target(a.toStdString(), b.toStdString()); }
};

class RelayIntString : public QObject {
  Q_OBJECT
 public:
  std::function<void(int, std::string)> target;
 public slots:
  void relay(int a, const QString& b) { target(a, b.toStdString()); }
};

class RelayStringIntInt : public QObject {
  Q_OBJECT
 public:
  std::function<void(std::string, int, int)> target;
 public slots:
  void relay(const QString& a, int b, int c) { target(a.toStdString(), b, c); }
};

template <class Signature>
struct RelayFor;
template <>
struct RelayFor<void()> {
  using type = RelayNone;
};
template <>
struct RelayFor<void(std::string)> {
  using type = RelayString;
};
template <>
struct RelayFor<void(int)> {
  using type = RelayInt;
};
template <>
struct RelayFor<void(bool)> {
  using type = RelayBool;
};
template <>
struct RelayFor<void(std::string, std::string)> {
  using type = RelayStringString;
};
template <>
struct RelayFor<void(int, std::string)> {
  using type = RelayIntString;
};
template <>
struct RelayFor<void(std::string, int, int)> {
  using type = RelayStringIntInt;
};

}  // namespace vorn::quick_access::internal
