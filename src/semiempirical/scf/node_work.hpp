// The node's share of a count of items and the sum of a vector over the node ring. The system
// runs one node, node 0, which owns every item; the ring sum is then a copy.
#pragma once

// Nodes of the computation and this node's number: one node, node 0, whatever node count the
// command line gives and whatever number the link has given the process.
inline constexpr int kComputeNodes = 1;
inline constexpr int kComputeNode = 0;

// Divides n items over the nodes into the node job myjob (m, ma, mb, indexm, indexa, indexb,
// vaoff, vboff); at a debug level above 0 writes its lines.
void tmptask(int n);

// dst[i] := the sum over the nodes of src[i], for i < n; src and dst may be the same array.
void ringsum(const double *src, int n, double *dst);
