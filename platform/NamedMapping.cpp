/*
 * Keeps a mapping's view fields, the data pointer and the size, beside the shared object they come
 * from. Acquire fills them from the object's body after Internal::OpenObject succeeds, and Close
 * clears them before it releases the object. A move hands over all four fields and leaves the
 * source closed.
 */
#include "platform/NamedMapping.h"

#include "platform/NamedObject.h"

#include <utility>

namespace platform {

using Internal::ObjectKind;

CNamedMapping::CNamedMapping() = default;

CNamedMapping::~CNamedMapping() {
    Close();
}

CNamedMapping::CNamedMapping(CNamedMapping&& other) noexcept
    : m_object(std::move(other.m_object)), m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)), m_existed(std::exchange(other.m_existed, false)) {}

CNamedMapping& CNamedMapping::operator=(CNamedMapping&& other) noexcept {
    if (this != &other) {
        Close();
        m_object = std::move(other.m_object);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_existed = std::exchange(other.m_existed, false);
    }
    return *this;
}

LONG CNamedMapping::Create(std::string_view name, std::size_t size) {
    // A zero size is refused here for Create only, because Open passes 0 on to map the whole
    // mapping.
    if (size == 0) {
        Close();
        m_existed = false;
        return ERROR_INVALID_PARAMETER;
    }
    return Acquire(name, size, true);
}

LONG CNamedMapping::Open(std::string_view name, std::size_t size) {
    return Acquire(name, size, false);
}

LONG CNamedMapping::Acquire(std::string_view name, std::size_t size, bool create) {
    Close();
    std::shared_ptr<Internal::SharedObject> object;
    LONG error =
        Internal::OpenObject(name, ObjectKind::Mapping, size, create, nullptr, nullptr, object, m_existed);
    if (error != ERROR_SUCCESS)
        return error;
    m_object = std::move(object);
    m_data = m_object->Body();
    m_size = m_object->BodySize();
    return ERROR_SUCCESS;
}

void CNamedMapping::Close() {
    // The pointer is cleared before the object is released, since it points into that object's
    // body.
    m_data = nullptr;
    m_size = 0;
    m_object.reset();
}

} // namespace platform
