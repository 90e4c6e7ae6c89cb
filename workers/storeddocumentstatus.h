#pragma once

class BaseWorkDocument;
class SdArchive;

// Brings the register's status up to date with a document the archive has
// just stored: the registration, shift and archive flags, the shift's
// numbers and times, the receipt counter, the drawer, the last document and
// the archive's free space. It prints nothing; the printing follows it.
// archive is absent when the start-up found none this register may use.
void updateStatusForStoredDocument(const BaseWorkDocument& document, SdArchive* archive);
