#pragma once

//==============================================================================
/** The de-esser's settings, as the sibilance panel hands them out. */
struct SibilanceSettings
{
    bool on = false;            /**< De-essing is on. */
    float sensitivity = 50.0f;  /**< Marking sensitivity, percent 0..100. */
    float reduction = 8.0f;     /**< Largest reduction, dB (a positive amount to take away). */
    float aboveHz = 5000.0f;    /**< De-essing works above this frequency, Hz. */
};
