// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Contact.h"

#include "ui/ContactSettings.h"

namespace mvsim::ui {

// Turns the contact constants set at build time into settings, and derives from them the caption
// text and a notes block of fixed length, both falling back to the program's version when nothing
// was given.
ContactSettings BuiltContact() {
  ContactSettings contact;
  contact.email = QString::fromUtf8(kBuiltContactEmail);
  const QString lines = QString::fromUtf8(kBuiltContactLines);
  // Splitting an empty string would give one empty entry, which ContactBlock would take for a
  // given line and so skip its fallback.
  if (!lines.isEmpty()) contact.lines = lines.split(u'\n');
  contact.version = QString::fromUtf8(kBuiltVersion);
  return contact;
}

QString CaptionContact(const ContactSettings& contact) {
  return contact.email.isEmpty() ? QStringLiteral("mvsim ") + contact.version : contact.email;
}

QStringList ContactBlock(const ContactSettings& contact) {
  QStringList block = contact.lines;
  if (block.isEmpty()) {
    block.append(QStringLiteral("mvsim ") + contact.version);
    if (!contact.email.isEmpty()) block.append(QStringLiteral("E-mail: ") + contact.email);
  }
  while (block.size() < kContactBlockLines) block.append(QString());
  // Cuts what the padding cannot: of nine given lines the last two are dropped.
  return block.mid(0, kContactBlockLines);
}

}  // namespace mvsim::ui
