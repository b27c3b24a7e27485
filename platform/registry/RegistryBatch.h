#pragma once

#include "platform/registry/Registry.h"

// Internal to the registry layer: several changes applied in one transaction, all or none.
namespace registry {

struct BatchOp
{
    enum Kind
    {
        MakeKey,
        RemoveTree,
        SetValue,
        DeleteValue,
    };
    Kind kind = MakeKey;
    QString path;
    Value value; // SetValue: the value; DeleteValue: only its name
};

bool applyBatch(HKEY root, const QList<BatchOp>& ops);

} // namespace registry
