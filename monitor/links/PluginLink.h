#pragma once

#include "lookup/ReversePluginQuery.h"

#include <QList>
#include <QString>

class MainForm;
class PluginHost;

// What the main window's load and save need of the plug-in host: the connection event object, the three
// kinds of plug-ins and their holders.
class PluginLink
{
public:
    virtual ~PluginLink() = default;
    // Connects the window's plug-in controls to their handlers; called once the controls exist.
    virtual void attach(MainForm& form) = 0;
    // The host with the holders and the connection event object; null until the host is built.
    virtual PluginHost* host() = 0;
    // Creates the connection event object with the main window as its host form.
    virtual void createConnectionEvents(MainForm& form) = 0;
    // Creates colConnectionPlugins and fills it, lstConnectionPlugins and cmbOutgoingDevice.
    virtual void LoadConnectionPlugins(MainForm& form) = 0;
    // Fills ColReversePlugins country by country, lists the countries in cmbReverseCountry with the stored
    // one selected and its plug-ins in cmbReversePlugin.
    virtual void LoadReverseLookupPlugins(MainForm& form) = 0;
    // The reverse-lookup holders in collection order, and the index among them of the selected country's
    // selected entry (-1 when there is none).
    virtual QList<lookup::ReverseHolder> reverseHolders() const = 0;
    virtual int chosenReverseIndex(MainForm& form) const = 0;
    // Lists the selected country's plug-ins in cmbReversePlugin.
    virtual void LoadReversePlugins(MainForm& form) = 0;
    virtual void cmbReverseCountry_Click(MainForm& form) = 0;
    virtual void cbReverseLookup_Click(MainForm& form) = 0;
    // Creates ColNotificationPlugins and fills it and lstNotificationPlugins.
    virtual void LoadNotificationPlugins(MainForm& form) = 0;
    // ProgIDs of the holders, positions counted from 1; empty when there is no such holder.
    virtual QString connectionPluginComKey(int position) const = 0;
    // Display name of the connection plug-in at that position (from 1); empty when there is none.
    virtual QString connectionPluginName(int position) const = 0;
    virtual QString reversePluginComKey(int position) const = 0;
    virtual QString notificationPluginComKey(int position) const = 0;
};
