#pragma once

#include <QByteArray>
#include <QString>
#include <QDir>
#include <QTemporaryDir>

// A temporary folder for one test, removed afterwards; paths inside it end without "/".
class TempFolder {
public:
    TempFolder() : dir_(QDir::tempPath() + QStringLiteral("/quillet-test-XXXXXX")) {}
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    // Writes raw bytes to a file in the folder and gives its path.
    QString write(const QString& name, const QByteArray& bytes) const;
    static QByteArray read(const QString& path);

private:
    QTemporaryDir dir_;
};
