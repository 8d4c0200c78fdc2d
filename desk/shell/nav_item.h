#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

// One side-bar entry of the shell, made by the edition's navigation table.
struct NavItem
{
    QString label = {};
    // Name of an icon of the program's set (Icons).
    QString icon = {};
    // Builds the entry's first page under parent (the entry's page stack) when the shell first
    // shows the entry.
    std::function<QWidget *(QWidget *parent)> builder = {};
    // The key that selects the entry when pressed alone.
    std::optional<Qt::Key> shortcut = {};
    bool ownerOnly = false;
    bool managersOnly = false;
    std::optional<QString> section = {};
    // The page needs the internet.
    bool online = false;
    // What the shell keys the entry's selection and page stack by: a name that stays when the
    // label is reworded or translated. An entry without one is keyed by its label.
    QString id = {};

    // Entries are equal when all but their builders are: the side bar and the keys show them
    // alike.
    friend bool operator==(const NavItem &a, const NavItem &b)
    {
        return a.label == b.label && a.icon == b.icon && a.shortcut == b.shortcut
            && a.ownerOnly == b.ownerOnly && a.managersOnly == b.managersOnly && a.section == b.section
            && a.online == b.online && a.id == b.id;
    }
};
