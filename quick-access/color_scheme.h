#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>

namespace vorn::quick_access_qml {

// The colour scheme the platform reports for the window. Qt 6.4 has no colour-scheme API, so
// the facade writes what the platform says here (and again when it changes); tests write it
// directly. Only Dark selects the dark colours: Light and NotReported both draw light.
class ColorScheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(Scheme scheme READ scheme WRITE set_scheme NOTIFY scheme_changed)
  Q_PROPERTY(bool dark READ dark NOTIFY scheme_changed)

 public:
  enum Scheme { NotReported, Light, Dark };
  Q_ENUM(Scheme)

  using QObject::QObject;

  Scheme scheme() const { return scheme_; }
  void set_scheme(Scheme scheme);
  bool dark() const { return scheme_ == Dark; }

 signals:
  void scheme_changed();

 private:
  Scheme scheme_ = NotReported;
};

}  // namespace vorn::quick_access_qml
