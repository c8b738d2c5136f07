#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

// A whole settings file held in memory: read at Load, written one section at a time by Save.
// Section names and keys match without regard to letter case.
class CIniFile {
public:
    bool Load(const QString& IniFileName);
    // One section, or every section when Section is empty.
    bool Save(const QString& Section = QString());

    QString NowSection() const { return current_; }
    void setNowSection(const QString& NewSection);
    bool IsExist() const { return exists_; }
    QStringList Sections() const;
    QStringList Keys() const;

    void DeleteData(const QString& Key);
    void Clear();
    QString Data(const QString& Key) const;
    void setData(const QString& Key, const QString& NewData);
    // IniType 0 text (blank gives Default), 1 32-bit integer, 2 single, 3 Boolean, other: as is.
    QVariant InitData(const QString& Key, int32_t IniType, const QVariant& Default) const;

    static bool IsBool(const QString& Str);
    static bool IsInt(const QString& Str);
    static bool IsLng(const QString& Str);
    static bool IsSng(const QString& Str);

    // The conversions behind the tests above (nothing when the text does not convert).
    static std::optional<bool> ToBool(const QString& Str);
    static std::optional<int32_t> ToLng(const QString& Str);
    static std::optional<int16_t> ToInt(const QString& Str);
    static std::optional<float> ToSng(const QString& Str);

private:
    struct Entry {
        QString lowerKey;
        QString text; // key, NUL, value; or a whole line that had no "="
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    Section* find(const QString& name);
    const Section* find(const QString& name) const;
    Section* currentSection() { return find(current_); }
    const Section* currentSection() const { return find(current_); }
    static void put(Section& s, const QString& key, const QString& text);
    bool saveSection(const QString& Section);

    QString fileName_;
    QString current_;
    std::vector<Section> sections_;
    bool exists_ = false;
};
