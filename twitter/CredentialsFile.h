#pragma once
// The credentials file "TwitterAPISettings.r10": screen name, PIN, access token, access token secret.

namespace CredentialsFile {
extern const char* const kFileName;
// True when the file exists (an empty file counts).
bool Exists();
// Reads the four lines, each cut at 4 KiB, into the OAuth state; raises IOException/NilObjectException
// as the stream does.
void Read();
// Writes the four values of the OAuth state: owner-only (0600), through a temporary file renamed over
// the name, so a failed write leaves no partial file. Raises like the stream does, and IOException
// when a value holds a line break.
void Write();
}  // namespace CredentialsFile
