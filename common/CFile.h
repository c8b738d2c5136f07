#pragma once

#include "platform/VbDate.h"

#include <QString>

#include <cstdint>

// One full path, taken apart and rebuilt piece by piece; a changed path is a pending rename
// that Move carries out.
class CFile {
public:
    QString FullPath() const { return fullPath_; }
    void setFullPath(const QString& NewFullPath);

    QString Drive() const;
    void setDrive(const QString& NewDrive);
    QString Path() const;
    void setPath(const QString& NewPath);
    QString Name() const;
    void setName(const QString& NewName);
    QString NameNotExt() const;
    void setNameNotExt(const QString& NewNameNotExt);
    // "[DIR]" for a folder. Throws VbError 53 when nothing exists at a non-empty FullPath.
    QString Ext() const;
    void setExt(const QString& NewExt);

    // No short names on this system.
    QString ShortName() const { return QString(); }
    int32_t Size() const;
    VbDate DateCreated() const { return fileDateTime(0); }
    VbDate DateLastAccessed() const { return fileDateTime(1); }
    VbDate DateLastModified() const { return fileDateTime(2); }

    bool IsExist() const;
    bool IsExistDir() const;
    bool Delete();
    bool Move();
    bool MakeDir();

private:
    VbDate fileDateTime(int index) const;
    // 0 nothing, 1 file, 2 folder; throws VbError 53 for nothing at a non-empty path.
    int entryKind() const;

    QString fullPath_;
    QString realPath_;
};
