#pragma once

#include <QString>

// Operator passwords as they are kept in `managers`.`Managers_Pwd`: a salted
// PBKDF2-HMAC-SHA256 hash in the self-describing form
//   pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>
// Installations that predate hashing hold the password itself; such a value
// is recognised by not having this form, compared as plain text once and then
// replaced by its hash (the login does that).
class PasswordHash
{
public:
    // Today's guidance for PBKDF2-HMAC-SHA256.
    static constexpr int StandardIterations = 600000;

    // The iteration count of new hashes: StandardIterations, unless the test
    // suite lowered it (SetIterationsForTests, called by the tests' main only,
    // so that thousands of hashes do not take minutes).
    static int DefaultIterations();
    static void SetIterationsForTests(int Iterations);

    // A fresh salted hash of Plain (UTF-8 bytes of the text); Iterations 0:
    // DefaultIterations().
    static QString Hash(const QString &Plain, int Iterations = 0);

    // Whether Stored, a hash that has just verified, was made with fewer
    // iterations than new hashes get: the login then stores a new hash.
    static bool NeedsRehash(const QString &Stored);

    // Whether Stored is a hash of our form (otherwise it is a legacy plain value).
    static bool IsHashed(const QString &Stored);

    // Whether Plain matches Stored. A stored hash is checked in constant time;
    // a stored value of another form is compared as plain text. A hash text that
    // is damaged (bad base64, iteration count out of range) never matches.
    static bool Verify(const QString &Plain, const QString &Stored);
};
