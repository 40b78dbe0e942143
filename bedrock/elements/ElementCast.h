#pragma once
#include <cstdint>
#include <type_traits>
#include "bedrock/elements/CBTreeElement.h"

// The element class layers, one bit each; an element's GetClassLayers holds the bits of its
// class and of every layer below it. Messages and tick walks test an element's layer with
// ElementCast instead of dynamic_cast, which compares type names.
enum TElementClassLayer : uint32_t
{
    eclEngine = 1u << 0,
    eclMapLocated = 1u << 1,
    eclLOS = 1u << 2,
    eclLowLevel = 1u << 3,
    eclHighLevel = 1u << 4,
    eclDrawable = 1u << 5,
    eclBase = 1u << 6,
    eclAttribute = 1u << 7,
    eclPlayer = 1u << 8,
    eclBaseMap = 1u << 9,
    eclMoving = 1u << 10,
    // The content library's shared layers.
    eclFighting = 1u << 11,
    eclPlace = 1u << 12,
    eclStore = 1u << 13,
    eclStoreStock = 1u << 14,
    eclUnit = 1u << 15,
    eclItem = 1u << 16,
    eclItem3Bonuses = 1u << 17,
    eclTraderUnit = 1u << 18,
    eclResourceItem = 1u << 19,
    eclMineral = 1u << 20,
};

// A class with a layer bit of its own: its bit, its own name for the check, and the override.
#define QV_ELEMENT_CLASS_LAYER(Class, Parent, Bit) \
    using TClassLayerSelf = Class;                 \
    static constexpr uint32_t c_ClassLayer = Bit;  \
    uint32_t GetClassLayers() const override { return Parent::GetClassLayers() | c_ClassLayer; }

// `element` as a T when its class has T's layer, else null (null stays null).
template <class T, class TFrom>
T* ElementCast(TFrom* element)
{
    static_assert(std::is_base_of_v<CBTreeElement, std::remove_cv_t<TFrom>>, "an element pointer");
    static_assert(std::is_same_v<typename T::TClassLayerSelf, std::remove_cv_t<T>>,
                  "T must have a class layer of its own");
    if (!element || !(element->GetClassLayers() & T::c_ClassLayer))
        return nullptr;
    return static_cast<T*>(element);
}
