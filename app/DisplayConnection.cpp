// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DisplayConnection.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace mvsim::app {

namespace {

// Stands in for Qt's message handler while the application object is made. The constructor
// installs WhileConnecting, which stores ordinary messages; a fatal one about the display prints
// advice and exits with 1, and another fatal one is passed on after the stored ones. Connected
// restores the earlier handler, then sends the stored messages to it through Forward. A Qt handler
// is a plain function without an object, so the handler and the list are shared by the whole file.
struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QByteArray file;
  QByteArray function;
  int line;
  QString text;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> heldMessages;

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

void SayNoDisplay() {
  // An empty variable counts as unset. With DISPLAY=:9 the text reads "the display :9 for the
  // windows"; with only WAYLAND_DISPLAY set, no name is given.
  if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM")) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "mvsim: cannot connect to the display%s%s for the windows; run mvsim in a desktop session, "
                 "in a virtual display with 'xvfb-run -a mvsim', or compute without windows with mvsim-batch\n",
                 display != nullptr ? " " : "", display != nullptr ? display : "");
  } else {
    std::fputs(
        "mvsim: no display for the windows (DISPLAY and WAYLAND_DISPLAY are unset); run mvsim in a desktop "
        "session, in a virtual display with 'xvfb-run -a mvsim', or compute without windows with "
        "mvsim-batch\n",
        stderr);
  }
  std::fflush(stderr);
}

void Forward(const HeldMessage& message) {
  // A null context pointer was stored as an empty array, so empty becomes null again here.
  const QMessageLogContext context(message.file.isEmpty() ? nullptr : message.file.constData(), message.line,
                                   message.function.isEmpty() ? nullptr : message.function.constData(),
                                   message.category.isEmpty() ? nullptr : message.category.constData());
  if (previousHandler != nullptr) {
    previousHandler(message.type, context, message.text);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(message.type, context, message.text)));
  }
}

void WhileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The one fatal message of these moments that is about the display: no platform could start.
  if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
    SayNoDisplay();
    // Ends at once, without destructors or exit handlers, before Qt can abort.
    std::_Exit(1);
  }
  const HeldMessage message{
      type, QByteArray(context.category), QByteArray(context.file), QByteArray(context.function), context.line, text};
  // Qt aborts when the handler returns from a fatal message, so the held ones must go out now.
  if (type == QtFatalMsg) {
    for (const HeldMessage& held : heldMessages) Forward(held);
    heldMessages.clear();
    Forward(message);
    return;
  }
  heldMessages.push_back(message);
}

}  // namespace

DisplayConnection::DisplayConnection() { previousHandler = qInstallMessageHandler(WhileConnecting); }

DisplayConnection::~DisplayConnection() { Connected(); }

void DisplayConnection::Connected() {
  if (!watching_) return;
  watching_ = false;
  qInstallMessageHandler(previousHandler);
  // The earlier handler is back and the shared list empty before forwarding starts, so a message
  // logged meanwhile cannot change the list being walked.
  std::vector<HeldMessage> held;
  held.swap(heldMessages);
  for (const HeldMessage& message : held) Forward(message);
}

}  // namespace mvsim::app
